/*
 * Adapts the shared credit batch window to sales. The constructor hands the sales design to the
 * base, and formCreate swaps the design's button texts and column captions for English ones before
 * the base's own creation step.
 */
#include "DebiteureBondelF.h"

#include <QPushButton>

TDebiteureBondelForm* DebiteureBondelForm = nullptr;

namespace {

// The English titles of the grid's columns, by field.
QString englishTitle(const QString& field) {
    static const std::pair<const char*, const char*> titles[] = {
        {"DRekNo", "CGLAcc"},      {"RekNo", "GLAcc"},         {"Periode", "Period"},   {"Datum", "Date"},
        {"KosteKode", "CostCode"}, {"Faktuur", "Invoice"},     {"BTW", "VAT"},          {"Inklusief", "Inclusive"},
        {"Eksklusief", "Exclusive"}, {"Recon", "Recon"},       {"Besonderhede", "Description"},
    };
    for (const auto& [f, t] : titles)
        if (field == f) return t;
    // A field missing from the table keeps its own name as its caption.
    return field;
}

}  // namespace

TDebiteureBondelForm::TDebiteureBondelForm(QWidget* owner)
    : TCreditBatchForm(owner, creditBatchDesign(vt::capture::CreditBatchKind::Sales)) {
    created();
}

TDebiteureBondelForm::~TDebiteureBondelForm() {
    // Cleared only when it points here, so destroying one window leaves a pointer to another
    // intact.
    if (DebiteureBondelForm == this) DebiteureBondelForm = nullptr;
}

void TDebiteureBondelForm::ToEng() {
    SpeedButton1->setText("Post to General Ledger");
    SpeedButton2->setText("Print group");
    CloseButton->setText("EXIT");
    // The list is a copy, so the new captions reach the grid only through setColumns.
    QList<vt::GridColumn> cols = Grid->columns();
    for (vt::GridColumn& c : cols) c.caption = englishTitle(c.fieldName);
    Grid->setColumns(cols);
}

void TDebiteureBondelForm::formCreate() {
    ToEng();
    TCreditBatchForm::formCreate();
}

void TDebiteureBondelForm::formShow() {
    Grid->setFocus();
    TCreditBatchForm::formShow();
}
