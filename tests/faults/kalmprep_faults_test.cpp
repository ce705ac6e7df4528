// kalmprep writing to a device that refuses every write: a message and a
// non-zero status, whether the dictionary, its index or standard output
// is on it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

struct run_result {
    int status;
    std::string errors;
};

run_result run_kalmprep(const std::string& args) {
    const std::string err = "kalmprep_faults.err";
    const std::string command = std::string(KALMPREP_PATH) + " " + args + " 2>" + err;
    const int raw = std::system(command.c_str());
    std::ifstream f(err);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text};
}

}  // namespace

TEST(KalmprepFaults, OutputsOnAFullDeviceFailWithAMessage) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    temp_folder folder;  // the word list, the outputs and the messages
    folder.enter();
    {
        std::ofstream words("kalmprep_words.txt", std::ios::binary);
        for (int i = 0; i < 3000; ++i) words << "word" << i << "\tdefinition " << i << "\n";
    }
    ASSERT_EQ(run_kalmprep("kalmprep_words.txt -o kalmprep_out.txt -q").status, 0);
    const struct {
        const char* name;
        const char* args;
        const char* message;
    } cases[] = {
        {"dictionary", "kalmprep_words.txt -o /dev/full", "cannot write /dev/full"},
        {"index", "kalmprep_words.txt -o kalmprep_out.txt -i /dev/full", "cannot write /dev/full"},
        {"standard output", "kalmprep_words.txt -o - >/dev/full", "cannot write -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result r = run_kalmprep(c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    }
}
