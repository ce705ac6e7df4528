// Test support: code run in a child process with its standard input and
// output as pipes, for what must not run in the test's own process (the
// console backend on its standard streams, plat_exit).
#pragma once
#include <functional>
#include <string>

struct child_result {
    int status;       // exit status, or 100 + the signal that ended it; -1: no child
    std::string out;  // what it wrote on standard output
};

// Runs body in a child and returns its status and output.  Standard input
// is a pipe that already holds input, its writing end closed, before the
// child starts (input must fit the pipe's buffer, 64 KiB), so the child's
// first look at its input sees all of it.  A child that runs for 20 s is
// ended by SIGALRM: a hang fails the test instead of holding it up.
child_result run_in_child(const std::string& input, const std::function<int()>& body);
