// Host paths, file problems and the programs' arguments, in the host's
// own words.
#include "platform/host_messages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

int plat_host_path(const char* dos_path, char* out, size_t out_size) {
    if (!out || out_size == 0) return -1;
    out[0] = 0;
    char cwd[1024], rel[1024];
    if (!getcwd(cwd, sizeof cwd)) return -1;
    if (plat_resolve_path(dos_path, rel, sizeof rel) != 0) return -1;
    int n = std::snprintf(out, out_size, "%s%s%s", cwd, std::strcmp(cwd, "/") == 0 ? "" : "/", rel);
    if (n < 0 || (size_t)n >= out_size) {
        out[0] = 0;
        return -1;
    }
    return 0;
}

namespace {

// Only regular files are read or replaced (file_reading.cpp, file_replacement.cpp).
const char NOT_REGULAR[] = "not a regular file";

// Why reading path fails now; nullptr when it would not.  O_NONBLOCK: a
// FIFO must not hold the open.
const char* read_problem(const char* path) {
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    struct stat st;
    const int got = fstat(fd, &st) == 0;
    close(fd);
    if (got && S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (got && !S_ISREG(st.st_mode)) return NOT_REGULAR;
    return nullptr;
}

// Why creating path fails now, without creating it; nullptr when it would not.
const char* create_problem(const char* path) {
    struct stat st;
    if (stat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
        if (!S_ISREG(st.st_mode)) return NOT_REGULAR;
        return access(path, W_OK) == 0 ? nullptr : std::strerror(errno);
    }
    char folder[1024];
    std::snprintf(folder, sizeof folder, "%s", path);
    char* slash = std::strrchr(folder, '/');
    if (slash == folder) slash[1] = 0;
    else if (slash) *slash = 0;
    if (stat(folder, &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
    return access(folder, W_OK | X_OK) == 0 ? nullptr : std::strerror(errno);
}

}  // namespace

void plat_file_problem(const char* dos_path, int creating, char* out, size_t out_size) {
    if (!out || out_size == 0) return;
    char path[1024];
    if (plat_host_path(dos_path, path, sizeof path) != 0) {
        std::snprintf(out, out_size, "%s (%s)", dos_path ? dos_path : "", std::strerror(ENAMETOOLONG));
        return;
    }
    const char* why = creating ? create_problem(path) : read_problem(path);
    std::snprintf(out, out_size, "%s (%s)", path, why ? why : "could not be read");
}

void plat_report(const char* line) {
    std::fflush(stdout);  // after what the program said on its console
    std::fprintf(stderr, "%s\n", line ? line : "");
    std::fflush(stderr);
}

namespace {

// A path of 1 KiB, its reason and a sentence of advice.
const size_t REPORT_SIZE = 2048;
char pending_report[REPORT_SIZE];

extern "C" void report_pending_at_exit() {
    if (pending_report[0]) plat_report(pending_report);
}

}  // namespace

void plat_report_at_exit(const char* line) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(report_pending_at_exit);
    }
    std::snprintf(pending_report, sizeof pending_report, "%s", line ? line : "");
}

const char* plat_report_pending() { return pending_report; }

void plat_reset_report() { pending_report[0] = 0; }

void plat_report_file_problem(const char* program, const char* dos_path, int creating, const char* advice) {
    char problem[1536];
    plat_file_problem(dos_path, creating, problem, sizeof problem);
    char line[REPORT_SIZE];
    std::snprintf(line, sizeof line, "%s: cannot %s %s; %s", program, creating ? "create" : "open", problem,
                  advice ? advice : "");
    plat_report_at_exit(line);
}

int plat_program_arguments(int argc, char** argv, const char* usage, const char* version) {
    if (argc < 2) return -1;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        std::fflush(stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", version);
        std::fflush(stdout);
        return 0;
    }
    // The program's name is the version line's first word ("kalmor 0.3").
    const char* space = std::strchr(version, ' ');
    int name_length = space ? (int)(space - version) : (int)std::strlen(version);
    const char* unknown = nullptr;
    for (int i = 1; i < argc && !unknown; i++)
        if (std::strcmp(argv[i], "--help") != 0 && std::strcmp(argv[i], "--version") != 0) unknown = argv[i];
    if (unknown)
        std::fprintf(stderr, "%.*s: unknown argument \"%s\"\n", name_length, version, unknown);
    else
        std::fprintf(stderr, "%.*s: --help and --version each go alone\n", name_length, version);
    std::fputs(usage, stderr);
    return 2;
}
