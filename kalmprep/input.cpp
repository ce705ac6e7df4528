// Reading kalmprep's input whole: mapped through the file layer when it
// is a regular file, read into memory otherwise.
#include "kalmprep/input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_reading.h"

// Gets a whole file or standard input into memory behind one pointer and size, from a mapping
// where the file layer gives one, else from a growing string. read_input picks the way and records
// what input_changed later compares. Callers use the bytes, then ask input_changed, then call
// release_input, which resets the fields that answer rests on.
const char* const CHANGED_WHILE_READ = "changed while it was read (another program wrote, cut or replaced it)";

namespace {

// Reads all of fd, from where it stands, into in->copy.
bool read_all(int fd, input_bytes* in) {
    struct stat st;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    // Standard input may be a file already partly read: with 100 bytes and the position at 40, 60
    // are expected. A pipe cannot seek, so regular_size stays -1.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && at >= 0) in->regular_size = int64_t(st.st_size - at);
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        in->copy.append(buf, size_t(n));
    }
    // Set only after the loop, since append may move the string's buffer.
    in->data = reinterpret_cast<const unsigned char*>(in->copy.data());
    in->size = in->copy.size();
    return true;
}

}  // namespace

bool read_input(const std::string& path, input_bytes* in) {
    *in = input_bytes();
    if (path == "-") return read_all(0, in);
    const plat_file f = plat_open_read_host(path.c_str());
    if (f != PLAT_NO_FILE) {
        int64_t size = 0;
        const unsigned char* p = plat_file_bytes(f, &size);
        // No mapping but an end at 0 is taken as an empty file, whose data then points at a static
        // byte, not null.
        if (p || plat_seek_end(f) == 0) {
            static const unsigned char nothing[1] = {0};
            in->file = f;
            in->data = p ? p : nothing;
            in->size = p ? size_t(size) : 0;
            in->mapped = p != nullptr;
            if (p) madvise(const_cast<unsigned char*>(p), in->size, MADV_SEQUENTIAL);
            return true;
        }
        plat_close(f);
    }
    // No regular file, or one that cannot be mapped: read it as it comes.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = read_all(fd, in);
    // close may overwrite the errno that read left for the caller.
    const int e = errno;
    close(fd);
    errno = e;
    return ok;
}

bool input_changed(const input_bytes& in) {
    if (in.file != PLAT_NO_FILE) return plat_file_changed(in.file) != 0;
    // With -1 there is no size to compare, so a pipe counts as unchanged.
    return in.regular_size >= 0 && int64_t(in.size) != in.regular_size;
}

void release_input(input_bytes* in) {
    if (in->file != PLAT_NO_FILE) plat_close(in->file);
    *in = input_bytes();
}

bool read_file(const std::string& path, std::string* out, bool* changed) {
    *changed = false;
    input_bytes in;
    if (!read_input(path, &in)) return false;
    out->assign(reinterpret_cast<const char*>(in.data), in.size);
    *changed = input_changed(in);
    release_input(&in);
    if (*changed) out->clear();
    return !*changed;
}
