// What a LAN check comes to, each outcome the exit code that tells it; the
// findings say which (findings/), the report's last line what it means.
#pragma once

#include "common/exit_codes.h"

namespace host {

enum class Check_Outcome {
  Passed = Exit_Passed.code,  // own address learnt, every machine heard both ways
  // The port cannot be bound, or the own probe did not come back.
  Not_Learnt = Exit_Not_Learnt.code,
  Partly_Heard = Exit_Partly_Heard.code,  // a machine heard one way only, or a warning
  Nobody_Heard = Exit_Nobody_Heard.code,  // no other machine
  // Fewer machines heard both ways than expected.
  Fewer_Than_Expected = Exit_Fewer_Than_Expected.code,
  Not_Corvid = Exit_No_Library.code,  // the library's mark says it is another's
};
inline int exit_code_of(Check_Outcome outcome) { return static_cast<int>(outcome); }

}  // namespace host
