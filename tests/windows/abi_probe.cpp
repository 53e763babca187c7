// Runs under Wine: resolves every export of corvid.dll by name and by
// ordinal, calls each through the host's calling convention, and checks that
// the callee removed exactly its arguments from the stack.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// Pushes n arguments right to left, calls fn, stores its EAX in *result and
// returns how far ESP was left from where it stood before the pushes: 0 when
// the callee removed its arguments, 4n when it left them (cdecl).
extern "C" int esp_drift(void* fn, const std::uint32_t* args, int n,
                         std::uint32_t* result);
asm(R"(
    .text
    .globl _esp_drift
_esp_drift:
    pushl %ebp
    movl  %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl  12(%ebp), %esi
    movl  16(%ebp), %ecx
    movl  %esp, %edi
1:  testl %ecx, %ecx
    jz    2f
    decl  %ecx
    pushl (%esi,%ecx,4)
    jmp   1b
2:  call  *8(%ebp)
    movl  20(%ebp), %ecx
    movl  %eax, (%ecx)
    movl  %edi, %eax
    subl  %esp, %eax
    movl  %edi, %esp
    popl  %edi
    popl  %esi
    popl  %ebx
    popl  %ebp
    ret
)");

namespace {

std::uint32_t word(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

unsigned char network[4] = {0, 0, 0, 5};
unsigned char node[6];
unsigned char self_node[6] = {0, 0, 0, 0x1F, 0x76, 0x1F};
unsigned char buffer[2047];
const char data[] = "abi";

struct Call {
  const char* name;
  int ordinal;
  int arguments;
  std::uint32_t args[5];
  int result;  // -1: 0 or 1, depending on what is waiting
};

// In the order a host makes them, so each call has something to act on.
const Call calls[] = {
    {"_IPX_Initialise", 6, 0, {}, 1},
    {"_IPX_Open_Socket95", 5, 1, {0x4545}, 0},
    {"_IPX_Get_Connection_Number95", 9, 0, {}, 1},
    {"_IPX_Get_Local_Target95", 8, 4, {word(network), 0, 0, word(node)}, 1},
    {"_IPX_Start_Listening95", 2, 0, {}, 1},
    {"_IPX_Broadcast_Packet95", 1, 2, {word(data), 3}, 1},
    {"_IPX_Get_Outstanding_Buffer95", 7, 1, {word(buffer)}, -1},
    {"_IPX_Send_Packet95", 4, 5, {0, word(data), 3, 0, word(self_node)}, 1},
    {"_IPX_Shut_Down95", 3, 0, {}, 1},
    {"_IPX_Close_Socket95", 10, 1, {0x4545}, 1},
};

// A control: a cdecl callee leaves its argument, which the measurement must
// see, or a passing run would prove nothing.
extern "C" int __cdecl leaves_its_argument(int value) { return value; }

bool measurement_sees_a_cdecl_callee() {
  const std::uint32_t args[1] = {7};
  std::uint32_t result = 0;
  const int drift = esp_drift(reinterpret_cast<void*>(&leaves_its_argument),
                              args, 1, &result);
  std::printf("%s control: a cdecl callee left %d argument bytes\n",
              drift == 4 && result == 7 ? "ok  " : "FAIL", drift);
  return drift == 4 && result == 7;
}

bool check(HMODULE library, const Call& call) {
  FARPROC by_name = GetProcAddress(library, call.name);
  FARPROC by_ordinal = GetProcAddress(library, MAKEINTRESOURCEA(call.ordinal));
  if (!by_name || by_name != by_ordinal) {
    std::printf("FAIL %s: by name %p, by ordinal %d %p\n", call.name,
                reinterpret_cast<void*>(by_name), call.ordinal,
                reinterpret_cast<void*>(by_ordinal));
    return false;
  }
  std::uint32_t result = 0;
  const int drift = esp_drift(reinterpret_cast<void*>(by_name), call.args,
                              call.arguments, &result);
  const bool result_ok =
      call.result < 0 ? result <= 1 : result == static_cast<std::uint32_t>(call.result);
  std::printf("%s %s ordinal %d: removed %d of %d argument bytes, result %u\n",
              drift == 0 && result_ok ? "ok  " : "FAIL", call.name,
              call.ordinal, 4 * call.arguments - drift, 4 * call.arguments,
              result);
  return drift == 0 && result_ok;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "corvid.dll";
  HMODULE library = LoadLibraryA(path);
  if (!library) {
    std::printf("FAIL cannot load %s (error %lu)\n", path, GetLastError());
    return 1;
  }
  int failures = measurement_sees_a_cdecl_callee() ? 0 : 1;
  for (const Call& call : calls) failures += check(library, call) ? 0 : 1;
  if (std::memcmp(node, self_node, sizeof node) != 0) {
    std::printf("FAIL local target did not write the self node\n");
    ++failures;
  }
  FreeLibrary(library);
  std::printf("%d of %d exports failed\n", failures,
              static_cast<int>(sizeof calls / sizeof calls[0]));
  return failures == 0 ? 0 : 1;
}
