#pragma once
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "BankBatchPosting.h"
#include "Connection.h"
#include "Money.h"
#include "Posting.h"
#include "TestSupport.h"

namespace vt {
// Amounts and dates as a failing check shows them.
inline void PrintTo(const Money& m, std::ostream* os) { *os << m.toPlainString(); }
inline void PrintTo(const Date& d, std::ostream* os) { *os << (d.isNull() ? "NULL" : d.toIso()); }
}  // namespace vt

namespace vt::test {

// An amount as the books write it.
Money Amt(const char* text);

// A year folder made from the built template: its periods 0 to 12 and VAT codes (0 and 2 at 0 %, 1 and 3
// at 15 %), a small chart with debtors, creditors, other groups, the VAT and provision accounts and two
// cash books, the cash-flow code "K01" and the cost code "C01"; no legs, side records or batch lines.
class PostingYear {
public:
    PostingYear();

    Connection db{"PostingYear"};
    std::filesystem::path folder;
    std::filesystem::path file;

    void exec(const std::string& sql);
    void account(const std::string& no);

    // A batch line as the window stores it; returns its Nr.
    int64_t line(const capture::BatchLine& l);

    // The legs, side records and batch lines as stored, one text a row, columns joined with "|" and NULL
    // as "~"; legs and batch lines in Nr order.
    std::vector<std::string> legs();
    std::vector<std::string> cashFlowRecords();
    std::vector<std::string> costRecords();
    std::vector<std::string> batchLines();
    std::vector<std::string> rows(const std::string& sql);
    int count(const std::string& table);
    // Every leg's debit less its credit, added up exactly.
    Money ledgerNet();

    // Posts one page of one cash book as the window will: Yes to the question, the check in the given
    // order (the stored order when none is given), the VAT basis handed over, the database's message kept.
    struct Result {
        capture::PostingOutcome outcome;
        std::optional<size_t> failedLine;
        std::string error;
    };
    Result post(const std::string& cashBook, capture::BatchPage page, capture::VatBasis basis,
                std::optional<std::vector<capture::BatchLine>> gridOrder = std::nullopt);

private:
    TempDir tmp_;
};

// A batch line with the values most tests share; each test changes what it looks at.
capture::BatchLine batchLine(const std::string& account, const char* amount, int64_t vatCode = 1,
                             capture::BatchPage page = capture::BatchPage::Payments,
                             const std::string& cashBook = "900/001");

}  // namespace vt::test
