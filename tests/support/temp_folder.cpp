/*
 * Creates a uniquely named folder for the running test, and on destruction returns to the
 * directory that enter left before deleting the folder. FolderTest enters it in its constructor,
 * so a derived fixture's SetUp already runs inside.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

temp_folder::temp_folder() {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = t ? std::string(t->test_suite_name()) + "." + t->name() : "no-test";
    // Parameterized tests have slashes in their names, which mkdtemp would take for missing
    // folders: "Choices/WriteSignals" becomes "Choices_WriteSignals".
    for (char& c : name)
        if (c == '/') c = '_';
    std::string pattern = std::filesystem::current_path().string() + "/" + name + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a folder like " << pattern;
        // path_ stays empty, so enter fails its assertion and the destructor removes nothing.
        return;
    }
    path_ = buf.data();
}

temp_folder::~temp_folder() {
    if (!left_from_.empty() && chdir(left_from_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << left_from_;
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void temp_folder::enter() {
    ASSERT_FALSE(path_.empty());
    left_from_ = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(path_.c_str()), 0) << path_;
}

FolderTest::FolderTest() {
    folder.enter();
    std::error_code error;
    std::filesystem::create_directory("kalmor", error);
    EXPECT_FALSE(error) << error.message();
}
