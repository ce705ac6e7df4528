// DOS paths on a POSIX host: "x:\dir\name" is "dir/name" under the
// current directory, each component matched case-insensitively.
#include <cstring>

#include "platform/host_calls.h"
#include "platform/platform.h"

static unsigned char lower_ascii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
}

static bool same_ignoring_case(const char* a, const char* b) {
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (; *x && *y; x++, y++)
        if (lower_ascii(*x) != lower_ascii(*y)) return false;
    return *x == *y;
}

// A DOS file name component as it may reach the host: not empty, not "."
// or "..", and free of the host's separator and of control bytes.
static bool component_ok(const char* c, size_t n) {
    if (n == 0 || n > 255) return false;
    if ((n == 1 && c[0] == '.') || (n == 2 && c[0] == '.' && c[1] == '.')) return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char b = (unsigned char)c[i];
        if (b < 0x20 || b == '/' || b == 0x7F) return false;
    }
    return true;
}

// Finds the entry of directory dir that component name stands for: the
// exact name when it is there, else among the names equal ignoring case
// the smallest in byte order (so the choice does not depend on the order
// of the directory).  Writes it into found; false when there is none.
static bool match_entry(const char* dir, const char* name, char* found, size_t found_size) {
    DIR* d = host_calls.opendir(dir);
    if (!d) return false;
    bool have = false;
    bool exact = false;
    struct dirent* e;
    while ((e = host_calls.readdir(d)) != nullptr) {
        const char* n = e->d_name;
        if (strcmp(n, ".") == 0 || strcmp(n, "..") == 0) continue;
        if (strcmp(n, name) == 0) {
            exact = true;
            break;
        }
        if (same_ignoring_case(n, name) && strlen(n) < found_size && (!have || strcmp(n, found) < 0)) {
            strcpy(found, n);
            have = true;
        }
    }
    host_calls.closedir(d);
    if (exact) {
        if (strlen(name) >= found_size) return false;
        strcpy(found, name);
        return true;
    }
    return have;
}

int plat_resolve_path(const char* dos_path, char* out, size_t out_size) {
    if (!dos_path || !out || out_size == 0) return -1;
    out[0] = 0;
    const unsigned char* p = (const unsigned char*)dos_path;
    bool drive = ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z');
    if (!drive || p[1] != ':' || p[2] != '\\') return -1;
    const char* rest = dos_path + 3;
    if (*rest == 0) return -1;

    size_t used = 0;
    while (true) {
        const char* end = strchr(rest, '\\');
        size_t n = end ? (size_t)(end - rest) : strlen(rest);
        if (!component_ok(rest, n)) return -1;
        char name[256];
        memcpy(name, rest, n);
        name[n] = 0;

        // The directory searched is what is resolved so far ("." at first).
        char found[256];
        if (!match_entry(used ? out : ".", name, found, sizeof found)) {
            // Missing: a created file (or any missing part) takes the
            // lower-case name; opening it will fail where it must.
            for (size_t i = 0; i < n; i++) found[i] = (char)lower_ascii((unsigned char)name[i]);
            found[n] = 0;
        }
        size_t len = strlen(found);
        size_t need = used + (used ? 1 : 0) + len + 1;
        if (need > out_size) {
            out[0] = 0;
            return -1;
        }
        if (used) out[used++] = '/';
        memcpy(out + used, found, len + 1);
        used += len;
        if (!end) break;
        rest = end + 1;
    }
    return 0;
}
