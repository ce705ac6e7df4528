/*
 * Gives each fuzzing process a working folder named by its process id, and reads and writes files
 * in the kalmor folder inside it. enter_fuzz_folder has to run first, because the file helpers use
 * paths relative to the directory it enters. It also keeps the folder's absolute path for the exit
 * handler, which deletes the files and folders. Failing to enter the folder or to write a file
 * aborts the process.
 */
#include "tests/fuzz/fuzz_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
std::string folder;

// Leaves nothing behind when the fuzzer ends normally.
void remove_fuzz_folder() {
    // rmdir removes only empty folders, so the files go first, then kalmor, then its parent.
    for (const char* name : {"kalmor.txt", "kalmor.idx", "kalmor.cfg"})
        unlink((folder + "/kalmor/" + name).c_str());
    rmdir((folder + "/kalmor").c_str());
    rmdir(folder.c_str());
}
}  // namespace

// libFuzzer reads its flags after LLVMFuzzerInitialize, and opens corpus
// folders, reproducer files and artifacts relative to the current
// directory: make them absolute before leaving it.
static void make_paths_absolute(int* argc, char*** argv, const std::string& cwd) {
    static std::vector<std::string> kept;
    static std::vector<char*> args;
    bool have_prefix = false;
    kept.reserve((size_t)*argc + 1);
    for (int i = 0; i < *argc; ++i) {
        std::string a = (*argv)[i];
        if (i > 0) {
            if (a[0] != '-' && a[0] != '/') {
                a = cwd + "/" + a;
            } else {
                for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-features_dir="}) {
                    const size_t n = strlen(flag);
                    // With cwd /src, -dict=words.txt becomes -dict=/src/words.txt; an empty value
                    // stays as it is.
                    if (a.compare(0, n, flag) == 0 && a.size() > n && a[n] != '/') a = std::string(flag) + cwd + "/" + a.substr(n);
                }
            }
            if (a.compare(0, 17, "-artifact_prefix=") == 0 || a.compare(0, 21, "-exact_artifact_path=") == 0)
                have_prefix = true;
        }
        kept.push_back(a);
    }
    // With no prefix libFuzzer writes artifacts to the current directory, which by then is the
    // temporary folder.
    if (!have_prefix) kept.push_back("-artifact_prefix=" + cwd + "/");
    // Pointers are taken after the last push_back, since growth could move the strings; both
    // vectors are static because argv points into them after the return.
    for (std::string& k : kept) args.push_back(&k[0]);
    args.push_back(nullptr);
    *argc = (int)kept.size();
    *argv = args.data();
}

void enter_fuzz_folder(int* argc, char*** argv) {
    char here[4096];
    if (getcwd(here, sizeof here) && argc && argv) make_paths_absolute(argc, argv, here);
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    std::string dir = std::string(base) + "/kalmor-fuzz-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    if (chdir(dir.c_str()) != 0) {
        perror(dir.c_str());
        abort();
    }
    mkdir("kalmor", 0700);
    folder = dir;
    atexit(remove_fuzz_folder);
}

void write_kalmor_file(const char* name, const unsigned char* data, size_t n) {
    std::string path = std::string("kalmor/") + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        perror(path.c_str());
        abort();
    }
    // write may take fewer bytes than asked, so the rest is offered again; an n of 0 leaves an
    // empty file.
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w <= 0) {
            perror(path.c_str());
            abort();
        }
        data += w;
        n -= (size_t)w;
    }
    close(fd);
}

long read_kalmor_file(const char* name, unsigned char* out, size_t out_size) {
    std::string path = std::string("kalmor/") + name;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    size_t got = 0;
    while (got < out_size) {
        ssize_t r = read(fd, out + got, out_size - got);
        if (r <= 0) break;
        got += (size_t)r;
    }
    close(fd);
    return (long)got;
}
