// The process half of the host seam on DOS: the exit through INT 21h
// function 4Ch, the start, and the messages for the person at the PC.
// There are no signals: Ctrl+C and Ctrl+Break are keys (keyboard.cpp).
#include "platform/dos/dos_host.h"
#include "platform/host_messages.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

namespace {

char exit_line[160];  // said on standard error after everything else

}  // namespace

// Closes the files (an unfinished replacement is removed), gives back the
// text mode, says the line kept for the end and ends with the status as
// the errorlevel (its low byte).
void plat_exit(int status) {
    dos_close_all_files();
    dos_leave_graphics();
    if (exit_line[0]) plat_report(exit_line);
    asm volatile("int $0x21"
                 :
                 : "a"((uint16_t)(0x4C00 | (status & 0xFF))));
    __builtin_unreachable();
}

void plat_start() {}
void plat_catch_signals() {}
void plat_on_fatal_signal(void (*)()) {}
void plat_write_signals_as_errors() {}

int plat_host_path(const char* dos_path, char* out, size_t out_size) {
    return plat_resolve_path(dos_path, out, out_size);
}

void plat_report(const char* line) {
    dos_write_text(2, line, std::strlen(line));
    dos_write_text(2, "\n", 1);
}

// The advice is for a host with kalmprep; on DOS the line says which file
// and why.
void plat_report_file_problem(const char* program, const char* dos_path, int creating, const char*) {
    std::snprintf(exit_line, sizeof exit_line, "%s: cannot %s %s (%s)", program, creating ? "create" : "open",
                  dos_path, dos_last_file_error());
}

// The command line is not read: both programs take none.
int plat_program_arguments(int, char**, const char*, const char*) { return -1; }
