#pragma once
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Connection.h"
#include "Money.h"
#include "TestSupport.h"

namespace vt::test {

using OptMoney = std::optional<Money>;

// An amount as the books write it.
Money M(const char* text);

// A year database of our own, emptied of accounts, legs and detail rows, for small hand-computed ledgers.
class SmallYear {
public:
    SmallYear();
    Connection db{"SmallYear"};
    std::filesystem::path file;

    void exec(const std::string& sql);
    void account(const std::string& no, const std::string& name = "");
    // A leg; an empty text leaves the column NULL. Returns its Nr.
    int64_t leg(const std::string& acc, std::optional<int> period, const std::string& date, const std::string& debit,
                const std::string& credit, const std::string& hoev = "", const std::string& recon = "",
                const std::string& text = "");
    void detail(int64_t legNr, const std::string& text = "line");

    // One value of a row, NULL as nullopt.
    std::optional<std::string> value(const std::string& sql);
    OptMoney money(const std::string& sql);
    int count(const std::string& sql);
    // Debiet, Krediet and Hoev of an account.
    struct Balance {
        OptMoney debit, credit;
        std::optional<double> hoev;
        bool operator==(const Balance&) const = default;
    };
    Balance balance(const std::string& acc);
    // Every row of a query, columns joined with "|" (NULL as "~").
    std::vector<std::string> rows(const std::string& sql);

private:
    TempDir tmp_;
};

}  // namespace vt::test
