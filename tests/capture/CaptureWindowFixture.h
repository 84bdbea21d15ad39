#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BondelWindowFixture.h"
#include "CreditBatchF.h"
#include "JoernaalUnit.h"

namespace vt::report {
class PreviewWindow;
}

namespace vt::test {

// A stored number with four decimals, NULL as "~".
std::string num(const std::string& column);
// Every leg as stored, in Nr order: account, period, date, reference, invoice, description, Hoev, debit,
// credit, VAT code or reconciled mark.
extern const std::string kLegsQuery;
// Every cost record as stored: code, period, date, reference, invoice, debit, credit, description.
extern const std::string kCostQuery;
// The words of a PDF as pdftotext reads them, runs of blanks made one.
std::string pdfText(const std::filesystem::path& pdf);

// Clicks `command`, exports the preview it opens to `pdf` (after `look` has seen the preview) and closes the
// preview. The windows that did not come, for the caller to expect none.
int exportPreview(QWidget* command, const std::filesystem::path& pdf,
                  const std::function<void(report::PreviewWindow&)>& look = {});

// Where pictures for a person to look at are kept: VT_SCREENSHOT_DIR, made if need be; nothing when unset.
std::optional<std::filesystem::path> pictureFolder();
// The widget as drawn now, saved as `file`.
void picture(QWidget* w, const std::filesystem::path& file);

// The journal window over the bank batch window's year (its chart, periods, VAT codes, the cost code "C01"
// and the company "Acme Traders"), with the provision account 801/000 added to the chart and the year
// folder as the working folder, as the shell leaves it.
class JournalWindowTest : public BondelWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void openJournal();
    void closeJournal();

    // A journal row stored straight into Joernale; empty texts are stored as NULL.
    struct Row {
        std::string account;
        std::string debit;
        std::string credit;
        std::string vatCode;
        std::string hoev;
        std::string description;
        std::string period = "1";
        std::string date = "2024-03-01";
        std::string reference = "R1";
        std::string invoice = "F1";
    };
    void storeRow(const Row& r);
    // The stored rows, "GBRek|Debiet|Krediet|Besonderhede", in Nr order.
    std::vector<std::string> storedRows();

    TJoernaalForm* j = nullptr;
};

// A credit batch window (sales or purchases) over the same year.
class CreditBatchWindowTest : public JournalWindowTest {
protected:
    void TearDown() override;

    void openBatch(capture::CreditBatchKind kind);
    void closeBatch();

    struct Line {
        std::string party;
        std::string account;
        std::string amount;
        std::string vatCode = "1";
        std::string description = "Goods";
        std::string invoice = "F1";
        std::string period = "1";
        std::string date = "2024-03-01";
        bool recon = false;
        std::string costCode;
    };
    void storeLine(capture::CreditBatchKind kind, const Line& l);
    // The stored lines, "DRekNo|RekNo|Inklusief|Besonderhede", in table order.
    std::vector<std::string> storedLines(capture::CreditBatchKind kind);

    TCreditBatchForm* b = nullptr;
};

}  // namespace vt::test
