#pragma once
#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Dataset.h"
#include "StatementReports.h"

class QAction;
class TOpsiesForm;

namespace vt {
class Connection;
}
namespace vt::report {
class Report;
}

namespace vt::test {

// The ledger window's two report views over a year: the accounts (Kodelys in account order) and their
// legs (Transaksies, the detail of the account view, in period and date order), each with its filter.
struct LedgerViews {
    LedgerViews(Connection& db, const std::string& accountFilter, const std::string& legFilter);
    Dataset accounts{"HTable", "Kodelys"};
    Dataset legs{"STable", "Transaksies"};
};

// What a user picked in the report options dialog, and the filters the dialog makes of it.
struct Chosen {
    ledger::StatementOptions options;
    std::string accountFilter, legFilter;
    QString firstPeriod, lastPeriod;    // the first and last entries of the period lists
    QString beginAccount, endAccount;   // the chosen account entries
    bool printZero = false;
};
// Opens the report options dialog on the year (not shown), lets `choose` pick and reads the choices.
Chosen choose(Connection& db, const std::function<void(TOpsiesForm&)>& choose);
void usePeriods(TOpsiesForm& f, int begin, int end);
void useDates(TOpsiesForm& f, int y1, int m1, int d1, int y2, int m2, int d2);

// A report's pages as a reader sees them: the report prepared, exported to `pdf` and read back with
// pdftotext, each line with its runs of blanks made one, empty lines left out.
std::vector<std::string> printedLines(const report::Report& report, const std::filesystem::path& pdf);
std::vector<std::string> pdfLines(const std::filesystem::path& pdf);

// A saved workbook read back with openpyxl: "sheet|name", "merged|ranges", "width|A|10.7109" for the
// columns A to H, then per written or bordered cell "A1|type|value|cached|fill|borders" (type as openpyxl
// names it: s text, n number, d date, f formula; borders "all" when every side has a thin line).
std::vector<std::string> sheetLines(const std::filesystem::path& xlsx);

// A VAT code in `BTWTipes`; `rate` is written as SQL (a number).
void addVatCode(Connection& db, int code, const std::string& name, const std::string& rate);
// A leg of `Transaksies` with its VAT fields. The amounts are SQL numbers; an empty field is stored as NULL.
struct VatLeg {
    std::string account;
    int period = 0;
    std::string date, debit, credit, hoev, recon, text, invoice, reference;
};
void addVatLeg(Connection& db, const VatLeg& leg);

// The ledger window's menu command of that object name; a failed expectation when it has none.
QAction* ledgerCommand(const char* name);
// Shows the ledger window as the year menu does, runs `steps` while it is up, then closes it.
void withLedgerWindow(const std::function<void()>& steps);

bool hasLine(const std::vector<std::string>& lines, const std::string& want);
std::string joined(const std::vector<std::string>& lines);
// The lines that start with `prefix`.
std::vector<std::string> linesStarting(const std::vector<std::string>& lines, const std::string& prefix);

}  // namespace vt::test
