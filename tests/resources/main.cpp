#include "inside_lan.h"

int main(int argc, char** argv) { return lan::run_tests_inside_lan(2, argc, argv); }
