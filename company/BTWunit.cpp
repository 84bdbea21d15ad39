/*
 * Maintains the VAT codes and works out VAT-inclusive amounts from VAT amounts. The dataset's
 * events lead into the form: validation and the checks before posting and deleting end in refuse,
 * whose exception breaks off the operation, while the calculated fields are filled for each
 * record. A summary that wants the inclusive amounts has to set CalckField first, and BTWList as
 * well for codes at 0 %.
 */
#include "BTWunit.h"

#include <sqlite3.h>

#include <cmath>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include "Connection.h"
#include "DataUnit.h"
#include "Dialogs.h"

TBTWForm* BTWForm = nullptr;

namespace {

const char* kCodeInUse = "There are transactions with this VAT code and it can not be deleted";
const char* kCodeRange = "VAT code must be a number from 0 to 9";
const char* kCodeExists = "VAT code already exists";

// Does not return: the Abort leaves the calling check too, so the checks need no return after it.
void refuse(const char* text) {
    vt::messageDlg(text, vt::MsgType::Error, vt::Buttons::Ok);
    throw vt::Abort();
}

}  // namespace

// Works in whole units of 1/Scale. VAT of 10.00 at 14 % gives r = 140000 and n = 100000 x 1140000;
// the quotient is 814285 with rest 100000, and since twice the rest exceeds r it becomes 814286,
// which is 81.4286.
vt::Money vatInclusive(vt::Money vat, double rate) {
    const auto r = static_cast<__int128>(std::llround(rate * vt::Money::Scale));
    // Tested after rounding, so a rate such as 0.00004 also ends here instead of dividing by zero.
    if (r == 0) return vt::Money();
    // The product of two scaled numbers can pass 64 bits, hence the 128-bit type.
    const __int128 n = static_cast<__int128>(vat.units()) * (r + 100 * vt::Money::Scale);
    __int128 q = n / r;
    const __int128 rest = n % r;
    const __int128 absRest = rest < 0 ? -rest : rest, absR = r < 0 ? -r : r;
    // Division cuts towards zero, so a half or more moves the result one unit outward. The
    // direction comes from the signs of n and r because q itself may be 0.
    if (2 * absRest >= absR) q += (n < 0) == (r < 0) ? 1 : -1;
    // An amount beyond the money range shows as the largest one rather than wrapping round.
    if (q > vt::Money::MaxUnits) q = vt::Money::MaxUnits;
    if (q < vt::Money::MinUnits) q = vt::Money::MinUnits;
    return vt::Money::fromUnits(static_cast<int64_t>(q));
}

TBTWForm::TBTWForm(QWidget* owner) : vt::Form(owner, "BTWForm") {
    Table1.setBoundFields({"BTWKode", "Beskrywing", "Persentasie", "Debiet", "Krediet"});
    Table1.addCalcField("InkKrediet", vt::FieldKind::Money);
    Table1.addCalcField("InkDebiet", vt::FieldKind::Money);
    Table1.addCalcField("Oorbetaal", vt::FieldKind::Money);
    Table1.setIndexFieldNames("BTWKode");
    Table1.onCalcFields = [this](vt::Dataset&) { Table1CalcFields(); };
    Table1.setValidator("BTWKode", [this](vt::Field f) { BTWKodeValidate(f); });
    Table1.beforePost = [this](vt::Dataset&) { Table1BeforePost(); };
    Table1.beforeDelete = [this](vt::Dataset&) { Table1BeforeDelete(); };

    DataSource1 = new vt::DataSource(this, "DataSource1");
    DataSource1->setDataset(&Table1);

    auto* layout = new QVBoxLayout(this);
    DBNavigator1 = new vt::DBNavigator(this, "DBNavigator1");
    DBNavigator1->setDataSource(DataSource1);
    layout->addWidget(DBNavigator1);
    DBGrid1 = new vt::DBGrid(this, "DBGrid1");
    DBGrid1->setDataSource(DataSource1);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(DBGrid1, 1);
    ExitButton = vt::makeButton(this, "ExitButton");
    layout->addLayout(vt::buttonRow({ExitButton}));
    connect(ExitButton, &QPushButton::clicked, this, &TBTWForm::ExitButtonClick);

    // Designed in Afrikaans; the English texts are set on creation.
    setWindowTitle("BTW Opstelling");
    DBGrid1->setColumns({{"BTWKode", "BTWKode", 70}, {"Beskrywing", "Beskrywing", 260},
                         {"Persentasie", "Persentasie", 90}});
    ExitButton->setText("UITGANG");
    MakeEng();
    CalckField = false;
    resize(480, 380);
    created();
}

// Table1 is a member and is destroyed before the base class frees the child objects, so the data
// source must let go of it first.
TBTWForm::~TBTWForm() { DataSource1->setDataset(nullptr); }

void TBTWForm::MakeEng() {
    setWindowTitle("VAT Setup");
    DBGrid1->setColumns({{"BTWKode", "VATCode", 70}, {"Beskrywing", "Description", 260},
                         {"Persentasie", "Percentage", 90}});
    ExitButton->setText("EXIT");
}

void TBTWForm::formShow() {
    // Without an open year the form still shows, with its table closed.
    if (!FormData || !FormData->ConnectionYear.connected()) return;
    Table1.setConnection(&FormData->ConnectionYear);
    if (!Table1.active()) Table1.open();
}

void TBTWForm::formClose(vt::CloseAction& action) {
    (void)action;
    Table1.close();
}

void TBTWForm::ExitButtonClick() { close(); }

void TBTWForm::Table1CalcFields() {
    const vt::Money debit = Table1.field("Debiet").asMoney();
    const vt::Money credit = Table1.field("Krediet").asMoney();
    const double rate = Table1.field("Persentasie").asDouble();
    // Set before the CalckField test, so the amount payable is there with or without a summary.
    // Debit 30 and credit 100 give 70; more debit than credit gives a negative amount.
    Table1.field("Oorbetaal").setMoney(credit - debit);
    if (!CalckField) return;
    if (rate != 0) {
        Table1.field("InkDebiet").setMoney(vatInclusive(debit, rate));
        Table1.field("InkKrediet").setMoney(vatInclusive(credit, rate));
        return;
    }
    // A 0 % code carries no VAT to work back from: the summary's inclusive totals stand in for it.
    if (!BTWList) return;
    // The totals hold the code as decimal text, so the number is turned into text to compare. If
    // no entry matches, the inclusive fields are not set here.
    const std::string code = std::to_string(Table1.field("BTWKode").asInteger());
    for (const VatTypeTotals& t : *BTWList) {
        if (t.Code != code) continue;
        Table1.field("InkDebiet").setMoney(t.InclusiveDebit);
        Table1.field("InkKrediet").setMoney(t.InclusiveCredit);
    }
}

// Whether a VAT leg on the control or the provision account carries the code.
bool TBTWForm::codeInUse(int64_t code) const {
    // Without a connected year there is nothing to look in, and the code counts as unused.
    vt::Connection* conn = Table1.connection();
    if (!conn || !conn->connected()) return false;
    sqlite3_stmt* st = conn->prepare(
        "SELECT 1 FROM \"Transaksies\" WHERE \"GBRek\" IN ('800/000', '801/000') AND \"ReconBTW\" = ? LIMIT 1");
    const std::string text = std::to_string(code);
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
    sqlite3_bind_text(st, 1, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    const bool used = sqlite3_step(st) == SQLITE_ROW;
    // Ends the read at once; LIMIT 1 may have left the statement standing on its row.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return used;
}

// The order matters: empty and range first, then an unchanged code passes, then duplicates, and
// last the transactions. Changing 3 to 5 looks for 5 in the other rows and for 3 in the
// transactions.
void TBTWForm::BTWKodeValidate(vt::Field f) {
    if (f.isNull()) refuse(kCodeRange);
    const int64_t code = f.asInteger();
    if (code < 0 || code > 9) refuse(kCodeRange);
    // recNo counts from 1 and valueAt from 0.
    const int row = Table1.recNo() - 1;
    const bool editing = Table1.state() == vt::DatasetState::Edit && row >= 0;
    const vt::Value old = editing ? Table1.valueAt(row, f.index()) : vt::Value();
    if (editing && !old.isNull() && old.toInt() == code) return;
    for (int r = 0; r < Table1.recordCount(); ++r) {
        // The row being edited still counts among the records and must not be compared with
        // itself.
        if (editing && r == row) continue;
        const vt::Value v = Table1.valueAt(r, f.index());
        if (!v.isNull() && v.toInt() == code) refuse(kCodeExists);
    }
    // The legs keep the code as text: renumbering would leave them on a code that no longer exists.
    if (editing && !old.isNull() && codeInUse(old.toInt())) refuse(kCodeInUse);
}

void TBTWForm::Table1BeforePost() {
    // Only an empty code is stopped here; range and duplicates are BTWKodeValidate's work.
    if (Table1.field("BTWKode").isNull()) refuse(kCodeRange);
}

void TBTWForm::Table1BeforeDelete() {
    if (codeInUse(Table1.field("BTWKode").asInteger())) refuse(kCodeInUse);
}
