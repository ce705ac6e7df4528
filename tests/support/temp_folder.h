// Test support: a folder of the running test's own.
//
// CTest runs the cases of a program side by side in one working
// directory, and a developer may run a suite twice at once.  Each case
// therefore works in a folder that only it creates and only it removes:
// made with a unique name (the test's name and six random characters) in
// the working directory, and removed with everything in it when the
// object goes.  No folder is shared, so no case can remove what another
// one is using.
#pragma once
#include <gtest/gtest.h>

#include <string>

class temp_folder {
public:
    temp_folder();   // a new empty folder named after the running test
    ~temp_folder();  // leaves it if entered, then removes it
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    // Makes the folder the current working directory until the object
    // goes, so that the programs' DOS paths resolve inside it.
    void enter();

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
    std::string left_from_;  // the directory enter() left; empty when not entered
};

// A test that runs inside a folder of its own, with an empty kalmor/
// folder in it (where the programs look for their files).
class FolderTest : public ::testing::Test {
protected:
    FolderTest();
    temp_folder folder;
};
