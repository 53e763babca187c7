// Preloaded into a process to make every switch of a descriptor to
// non-blocking mode fail, by FIONBIO or by fcntl, as a system that refuses it
// would. Every other request goes to the C library unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdarg>

namespace {

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int refuse() {
  errno = EINVAL;
  return -1;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (request == FIONBIO) return refuse();
  static auto real = next<int (*)(int, unsigned long, void*)>("ioctl");
  return real(fd, request, argument);
}

extern "C" int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  static auto real = next<int (*)(int, int, void*)>("fcntl");
  const long flags = reinterpret_cast<long>(argument);
  if (command == F_SETFL && (flags & O_NONBLOCK)) return refuse();
  return real(fd, command, argument);
}
