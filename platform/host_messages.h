// Messages for the person at the host: where a fixed DOS path lies on
// this machine, why a file could not be opened there, and the programs'
// only arguments, --help and --version.  They go to the host's standard
// output and error as they are (no KS transcoding), apart from the
// console the programs draw on.
#pragma once
#include <cstddef>

// Writes the absolute host path that dos_path resolves to (the current
// folder, then the resolved components) into out; returns 0, or -1 when
// the path is malformed or does not fit (out then holds "").
int plat_host_path(const char* dos_path, char* out, size_t out_size);

// Writes "PATH (REASON)" into out: the host path of dos_path and why
// opening it for reading (creating 0) or creating it (creating 1) fails
// there now, in the system's words ("No such file or directory"); a file
// that can be opened is reported as "could not be read".  Touches no file.
void plat_file_problem(const char* dos_path, int creating, char* out, size_t out_size);

// Writes one line (a line break is added) to standard error.
void plat_report(const char* line);

// Keeps line to be written to standard error when the program ends,
// after the last it said on its console (which a screen switch may clear
// before that); a later call replaces it.
void plat_report_at_exit(const char* line);
const char* plat_report_pending();  // the line kept, "" when none
void plat_reset_report();           // none kept

// Keeps for the exit the line on a fixed file the program cannot open
// (creating 0) or create: "PROGRAM: cannot open PATH (REASON); ADVICE",
// PATH the host path tried, REASON the system's.  Touches no file.
void plat_report_file_problem(const char* program, const char* dos_path, int creating, const char* advice);

// The programs take no arguments but --help and --version.  Returns -1
// when argv holds no argument (the program goes on); else prints and
// returns the exit status: 0 after --help (usage on standard output) or
// --version (version on standard output), 2 for anything else (on
// standard error a line naming the first argument it does not know, then
// the usage).  Touches no file.
int plat_program_arguments(int argc, char** argv, const char* usage, const char* version);
