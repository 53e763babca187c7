// For the Windows test hosts: a jump written over the first bytes of one of
// Winsock's functions, to a replacement of the host's, taken away again on
// destruction. A replacement that calls the original puts the original
// bytes back meanwhile (Through). One thread only.
#pragma once

#include <windows.h>

#include <cstring>

class Winsock_Patch {
 public:
  Winsock_Patch(const char* name, void* replacement)
      : target_(reinterpret_cast<unsigned char*>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("ws2_32.dll"), name)))) {
    std::memcpy(saved_, target_, Jump_Size);
    jump_[0] = 0xE9;
    const auto from = reinterpret_cast<INT_PTR>(target_) + Jump_Size;
    const auto offset =
        static_cast<INT32>(reinterpret_cast<INT_PTR>(replacement) - from);
    std::memcpy(jump_ + 1, &offset, sizeof offset);
    write(jump_);
  }
  ~Winsock_Patch() { write(saved_); }
  Winsock_Patch(const Winsock_Patch&) = delete;
  Winsock_Patch& operator=(const Winsock_Patch&) = delete;
  void* original() const { return target_; }

  // Unpatched while it lives.
  class Through {
   public:
    explicit Through(Winsock_Patch& patch) : patch_(patch) { patch_.write(patch_.saved_); }
    ~Through() { patch_.write(patch_.jump_); }

   private:
    Winsock_Patch& patch_;
  };

 private:
  static constexpr int Jump_Size = 5;

  void write(const unsigned char* bytes) {
    DWORD old = 0;
    VirtualProtect(target_, Jump_Size, PAGE_EXECUTE_READWRITE, &old);
    std::memcpy(target_, bytes, Jump_Size);
    VirtualProtect(target_, Jump_Size, old, &old);
    FlushInstructionCache(GetCurrentProcess(), target_, Jump_Size);
  }
  unsigned char* target_;
  unsigned char saved_[Jump_Size];
  unsigned char jump_[Jump_Size];
};
