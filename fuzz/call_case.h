// One call-sequence case: the ten calls in any order with any arguments,
// and in between datagrams arriving, refused starts, opens and binds, the
// network and its routes coming and going and the clock moving on, each
// step checked against the reference model (endpoint_model.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Input: the instance_id (its two spare bits pick where the clock starts),
// then steps, each an operation byte and its arguments (see call_case.cpp). Returns "" or the steps up to the fault.
std::string run_call_case(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
