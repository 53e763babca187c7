// Fuzz input taken apart front to back; past its end every read is zero, so
// that any input is a whole case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
  std::uint32_t u32() {
    const std::uint32_t low = u16();
    return low | static_cast<std::uint32_t>(u16()) << 16;
  }
  // At most n bytes, fewer when the input ends first.
  std::vector<unsigned char> bytes(std::size_t n) {
    const std::size_t left = size_ - (empty() ? size_ : at_);
    const std::size_t taken = n < left ? n : left;
    std::vector<unsigned char> out(data_ + at_, data_ + at_ + taken);
    at_ += taken;
    return out;
  }
  std::vector<unsigned char> rest() { return bytes(size_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace fuzz
