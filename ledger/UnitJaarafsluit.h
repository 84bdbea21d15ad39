#pragma once
#include <QStringList>
#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "Connection.h"
#include "Date.h"
#include "Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vt::ledger {

// The steps of the close that write, in the order they run.
enum class YearEndStep {
    Recalculated,    // the open year's balances recalculated (committed: the one change the open year keeps)
    Copied,          // the open year's database copied into the hidden folder of the new year
    Settings,        // the new year's "FAKTUUR.INI" written
    CarriedForward,  // recalculation, carry-forward and recalculation on the copy, not yet committed
    Periods,         // the periods laid one year later (or the copied ones kept), not yet committed
    ScratchFilled,   // the legs copied in their order into the emptied scratch ledger, not yet committed
    Renumbered,      // the legs copied back numbered from 1 with their detail rows following, not yet committed
    Closed,          // every connection on the new folder closed, the scratch file removed, the file flushed
    Renamed,         // the new year stands under its own name
};

// The six bank details of a year's "FAKTUUR.INI" ("BANKBESONDERHEDE"), in the order the close writes them:
// "BANK", "TAK", "KODE", "REKENING", "TIPE", "NAAM".
using BankDetails = std::array<std::string, 6>;

// The bank details of the settings file in `yearFolder` (found without regard to case), each missing one
// with its placeholder ("Bank se naam", "Naam van tak", ...).
BankDetails readBankDetails(const std::filesystem::path& yearFolder);

// Writes the new year's "FAKTUUR.INI" as `file`: the bank details, and from the closed year's file in
// `oldYearFolder` (when it has them) the VAT basis and each document type's prefix and next number, so that a
// payment-basis company stays one and document numbers go on where they stood. Nothing else is carried.
void writeNewYearSettings(const std::filesystem::path& oldYearFolder, const std::filesystem::path& file,
                          const BankDetails& bank);

// Why a close into a new year named `newYear` must not start, or empty when it may: a name that cannot be a
// year or that is taken (in any case, or confusable with a year's backups), a chart of accounts of the open
// year (`year`) without 500/001, 500/002 or 501/000 or with sub-accounts of 501/000, or no "Empty.db" in the
// program folder. Reads only.
QString yearEndRefusal(Connection& year, const std::filesystem::path& programFolder, const std::string& newYear);

// Renumbers the legs of `newYear` from 1 in their order through the scratch ledger `scratch` (emptied first):
// one pass copies every leg into the scratch ledger, one empties the year's ledger and its counter and copies
// them back. Each pass is one transaction. Empty numbers become 0 and an empty date the zero date, texts and
// attached documents stay as they are; every `KredDet` row follows its leg to the leg's new number, and a row
// whose leg is gone is removed. `stepDone` is told each pass's end before it is committed.
void renumberLegs(Connection& newYear, Connection& scratch,
                  const std::function<void(YearEndStep)>& stepDone = {});

}  // namespace vt::ledger

// The year-end close: the open year becomes the start of a new company-year beside it, built complete in a
// hidden folder and given its name only at the end; the open year itself only gets its balances recalculated.
class TFormJaarafsluit : public vt::Form {
    Q_OBJECT
public:
    explicit TFormJaarafsluit(QWidget* owner = nullptr);
    ~TFormJaarafsluit() override;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;  // the open year's name
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;  // the new year's name
    QPushButton* OKButton = nullptr;
    QPushButton* BitBtn2 = nullptr;

    // The scratch ledger "Empty.db" in the new year's folder while the legs are renumbered.
    vt::Connection ConnectionEmpty{"ConnectionEmpty"};

    // The names of the program folder's plain sub-folders (with "." and ".."), read on every show.
    QStringList DirList;

    // Told the end of each writing step as the close goes; a throw from it up to Closed fails the close at
    // that step, as a real failure there would (at Renamed the new year already stands).
    std::function<void(vt::ledger::YearEndStep)> stepDone;
    // Told once a close has completed, just before the dialog closes: the year menu marks its year as ended.
    std::function<void()> yearEndDone;

    void Edit1Change();
    void OKButtonClick();
    void BitBtn2Click();

protected:
    void formShow() override;
    void formCloseQuery(bool& canClose) override;
    void formClose(vt::CloseAction& action) override;

private:
    void ToEng();
    // Everything from the copy to the rename; throws on any failure, leaving no new folder.
    void buildNewYear(const std::filesystem::path& program, const std::string& name);
    void report(vt::ledger::YearEndStep step);

    vt::ledger::BankDetails bank_;
    bool running_ = false;
};

extern TFormJaarafsluit* FormJaarafsluit;
