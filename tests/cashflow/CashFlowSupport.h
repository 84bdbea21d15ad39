#pragma once
#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LedgerYearFixture.h"
#include "ModalDriver.h"

class QAction;

namespace vt::test {

// An amount of KVloei as its test rows show it: up to four decimals, trailing zeros dropped ("1234.5").
std::string amountText(double v);

// A KVloei row as "label", then P1..P12 ("~" for NULL).
using CashTableRow = std::vector<std::string>;

// A year for the cash-flow commands: the ledger window's cash-flow hook set, the company "Acme Trading",
// KVloei empty and the sheets written into a folder of the test; legs and budgets written straight into
// the year.
class CashFlowYearTest : public LedgerYearTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void leg(const std::string& acc, int period, const std::string& debit, const std::string& credit);
    void budget(const std::string& acc, const std::string& field, const std::string& amount);
    void accounts(const std::vector<const char*>& nos);

    // KVloei in RecNo order.
    std::vector<CashTableRow> kvloei();

    QAction* command(const char* name);
    void withWindow(const std::function<void()>& steps);
    // The print preview exported to "<name>.pdf", read into `printed`, then closed.
    WindowStep preview(const std::string& name);
    // The sheet "<name>.xlsx" read into `sheet` and removed.
    void readSheet(const std::string& name);
    // The options dialog freed, the heading records closed and the window free for the next command.
    void expectClean();

    std::filesystem::path outDir, lastPdf;
    std::vector<std::string> printed, sheet;
};

// Every line of `want` is a line of `lines`.
void expectLines(const std::vector<std::string>& lines, const std::vector<std::string>& want);
// The page footer: the print date and time at the left, the page number at the right.
void expectFooter(const std::vector<std::string>& lines);

// A cash-flow sheet read back with openpyxl: "sheet|name", "merged|ranges", "width|A|35" for the
// columns A to M, then per written or bordered cell "A1|type|value|fill|borders|bold|format" (type as
// openpyxl names it: s text, n number, f formula; borders "all" when every side has a thin line; bold
// "b" or ""; the cell's number format).
std::vector<std::string> cashSheetLines(const std::filesystem::path& xlsx);

// "Page size: 841.89 x 595.28 pts (A4)" and the other lines pdfinfo gives of a PDF.
std::vector<std::string> pdfInfo(const std::filesystem::path& pdf);

}  // namespace vt::test
