/*
 * Shows the VAT codes in a lookup grid ordered by code. The form is built with Afrikaans texts,
 * and the year context's language flag, read once during construction, decides whether English
 * ones replace them.
 */
#include "BTWZoemUnit.h"
#include "YearContext.h"

#include <QLabel>
#include <QPushButton>


TBTWZoemForm* BTWZoemForm = nullptr;

// Designed with Afrikaans texts; the English ones replace them when the program runs in English.
TBTWZoemForm::TBTWZoemForm(QWidget* owner) : TLookupBase(owner, "BTWZoemForm", "BTW Zoem", "KANSELLEER", {}) {
    LookupTable.setTableName("BTWTipes");
    LookupTable.setBoundFields({"BTWKode", "Beskrywing", "Persentasie", "Debiet", "Krediet"});
    LookupTable.setIndexFieldNames("BTWKode");
    DBGrid1 = makeGrid("DBGrid1", {{"BTWKode", "BTWKode", 70}, {"Beskrywing", "Beskrywing", 220},
                                   {"Persentasie", "Persentasie", 80}});
    if (vt::yearContext().eng) {
        setWindowTitle("VAT Zoom");
        CancelButton->setText("CANCEL");
        // Only the headings change; the field names must stay those bound above.
        DBGrid1->setColumns({{"BTWKode", "VatCode", 70}, {"Beskrywing", "Description", 220},
                             {"Persentasie", "Percentage", 80}});
    }
    resize(440, 360);
    created();
}

void TBTWZoemForm::prepareShow() { DBGrid1->setFocus(); }
