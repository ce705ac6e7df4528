/*
 * Runs a function in a forked child with pipes as its standard input and output, gathers what it
 * writes up to end of file, then waits for it and reduces its wait status to one number.
 */
#include "tests/support/child.h"

#include <sys/wait.h>
#include <unistd.h>

child_result run_in_child(const std::string& input, const std::function<int()>& body) {
    int in[2], out[2];
    if (pipe(in) != 0) return {-1, ""};
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return {-1, ""};
    }
    const bool fed = input.empty() || write(in[1], input.data(), input.size()) == (ssize_t)input.size();
    close(in[1]);
    pid_t child = fed ? fork() : -1;
    if (child == 0) {
        alarm(20);
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(out[0]);
        close(out[1]);
        // _exit flushes no stdio buffers, so a body that prints through stdio must flush before it
        // returns.
        _exit(body());
    }
    close(in[0]);
    // A writing end left open here would keep the read loop below from ever meeting end of file.
    close(out[1]);
    std::string text;
    if (child > 0) {
        char buf[256];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
    }
    close(out[0]);
    if (child < 0) return {-1, ""};
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status), text};
}
