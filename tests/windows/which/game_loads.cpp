// A stand-in game that loads its driver while it runs, by a name it holds
// as text, and imports none of the ten calls.
#include <windows.h>

int main(int argc, char**) {
  const char* const driver = argc > 5 ? "nothing.dll" : "ipxwrap.dll";
  HMODULE library = LoadLibraryA(driver);
  return library && GetProcAddress(library, "_IPX_Initialise") ? 0 : 1;
}
