// The robustness tests that send live inside host 0 of a LAN of three;
// hosts 1 and 2 carry their raw peers.
#include "inside_lan.h"

int main(int argc, char** argv) { return lan::run_tests_inside_lan(3, argc, argv); }
