// The behaviour tests live inside host 0 of a LAN of two; host 1 stands for
// another machine and for an observer on the wire.
#include "inside_lan.h"

int main(int argc, char** argv) { return lan::run_tests_inside_lan(2, argc, argv); }
