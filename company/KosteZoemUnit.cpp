/*
 * Sets up a lookup over CostRek, sorted by code; the base class opens the table and handles
 * accepting. Debiet and Krediet are bound but get no grid column.
 */
#include "KosteZoemUnit.h"

TKosteZoemForm* KosteZoemForm = nullptr;

TKosteZoemForm::TKosteZoemForm(QWidget* owner)
    : TLookupBase(owner, "KosteZoemForm", "Costing Account Zoom", "Cancel", "Use 'Enter' or double click to select.") {
    LookupTable.setTableName("CostRek");
    LookupTable.setBoundFields({"Kode", "Beskrywing", "Debiet", "Krediet"});
    LookupTable.setIndexFieldNames("Kode");
    DBGrid1 = makeGrid("DBGrid1", {{"Kode", "Code", 120}, {"Beskrywing", "Account", 240}});
    resize(420, 420);
    created();
}

void TKosteZoemForm::prepareShow() { DBGrid1->setFocus(); }
