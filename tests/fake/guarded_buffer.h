// A buffer of exactly the size a host hands the library, with a guard right
// behind it: under AddressSanitizer the guard is poisoned, so a write or read
// past the end stops the run where it happens; without it, the guard's
// pattern shows afterwards whether anything was written there.
#pragma once

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace fake {

class Guarded_Buffer {
 public:
  explicit Guarded_Buffer(std::size_t size, unsigned char fill = 0xAA)
      : size_(size), storage_(size + Guard_Size, Guard_Byte) {
    std::memset(storage_.data(), fill, size);
    ASAN_POISON_MEMORY_REGION(storage_.data() + size_, Guard_Size);
  }
  ~Guarded_Buffer() { ASAN_UNPOISON_MEMORY_REGION(storage_.data() + size_, Guard_Size); }
  Guarded_Buffer(const Guarded_Buffer&) = delete;
  Guarded_Buffer& operator=(const Guarded_Buffer&) = delete;

  unsigned char* data() { return storage_.data(); }
  std::size_t size() const { return size_; }
  std::vector<unsigned char> bytes() const {
    return {storage_.begin(), storage_.begin() + static_cast<std::ptrdiff_t>(size_)};
  }

  // "" while nothing was written behind the buffer.
  std::string overrun() {
    ASAN_UNPOISON_MEMORY_REGION(storage_.data() + size_, Guard_Size);
    std::string found;
    for (std::size_t i = 0; i < Guard_Size; ++i)
      if (storage_[size_ + i] != Guard_Byte) {
        found = "written past the end, at offset " + std::to_string(size_ + i);
        break;
      }
    ASAN_POISON_MEMORY_REGION(storage_.data() + size_, Guard_Size);
    return found;
  }

 private:
  static constexpr std::size_t Guard_Size = 64;
  static constexpr unsigned char Guard_Byte = 0x5A;
  std::size_t size_;
  std::vector<unsigned char> storage_;
};

}  // namespace fake
