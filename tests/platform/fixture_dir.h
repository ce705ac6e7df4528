// A fresh folder per test, made the current directory while the test
// runs, so that DOS paths resolve inside it and tests run side by side.
#pragma once
#include <gtest/gtest.h>

#include <string>

class FixtureDir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes bytes to a host path relative to the fixture folder.
    static void write_host(const std::string& path, const std::string& bytes);
    static std::string read_host(const std::string& path);
    static void make_dir(const std::string& path);
private:
    std::string old_dir_;
    std::string dir_;
};
