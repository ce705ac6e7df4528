// kalmprep's program with its main renamed, so that a test can run the
// program's own code in a child of its own process, with entries of the
// table of host calls swapped (cli_test.cpp).
#define main kalmprep_program_main
#include "kalmprep/main.cpp"
