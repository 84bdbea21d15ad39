#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace vt::test {

// A program folder of its own for every test: tmp/"program" with the built template database copied in,
// made the program folder and the working folder. TearDown restores the working folder the test started
// in and clears the program folder again.
//
// A derived fixture calls ProgramFolderTest::SetUp() first and does its own setup after it; it does its own
// teardown first and calls ProgramFolderTest::TearDown() last.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A year folder below the program folder, holding a copy of the built template database.
    std::filesystem::path makeYear(const std::string& name);

    TempDir tmp;
    std::filesystem::path dir;    // the program folder, tmp/"program"
    std::filesystem::path saved;  // the working folder before SetUp
};

// The program folder with the long-lived windows that every subsystem shares (the data module, the chart of
// accounts, the VAT codes window and the lookups) and one year open on FormData->ConnectionYear, known to
// the open-year context as the shell leaves it. A derived fixture may name its year by overriding
// yearName(), and add the windows of its own subsystem by overriding createWindows() and freeWindows().
class OpenYearTest : public ProgramFolderTest {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual std::string yearName() const { return "ABC2024"; }
    virtual void createWindows();
    virtual void freeWindows();

    // A statement on the open year, and the first value of a query on it (markers as test::sqlValue).
    void exec(const std::string& sql);
    std::string one(const std::string& query);

    std::filesystem::path year;  // the open year's folder
};

}  // namespace vt::test
