#pragma once
#include <string>

#include "Connection.h"
#include "ProgramFixture.h"

namespace vt::test {

// A program folder with the windows of a run and one open year, "Acme 2024", emptied of accounts, legs,
// detail rows and periods, with periods 0 to 12 from March 2024; each test writes its own rows.
class LedgerYearTest : public OpenYearTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string yearName() const override { return "Acme 2024"; }
    // The ledger's long-lived windows beside the shared ones.
    void createWindows() override;
    void freeWindows() override;

    Connection& db();
    void account(const std::string& no, const std::string& name);

    std::filesystem::path yearDir;  // the open year's folder
};

}  // namespace vt::test
