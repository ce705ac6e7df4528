/*
 * Gives each test an empty directory named after its suite and name, and works inside it until the
 * test ends. SetUp records the previous directory first: TearDown must return there before
 * deleting, since dir_ is relative to it.
 */
#include "fixture_dir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

void FixtureDir::SetUp() {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_dir_ = cwd;
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::string("fx_") + t->test_suite_name() + "_" + t->name();
    // Parameterized tests have slashes in their names, which mkdir would take for parent folders;
    // suite "A/B" with test "c/0" becomes fx_A_B_c_0.
    for (char& c : dir_)
        if (c == '/') c = '_';
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    ASSERT_EQ(mkdir(dir_.c_str(), 0777), 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
}

void FixtureDir::TearDown() {
    if (!old_dir_.empty()) {
        ASSERT_EQ(chdir(old_dir_.c_str()), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        (void)system(cmd.c_str());
    }
}

void FixtureDir::write_host(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    ASSERT_TRUE(f.good()) << path;
}

std::string FixtureDir::read_host(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void FixtureDir::make_dir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0777), 0) << path; }
