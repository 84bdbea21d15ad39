/*
 * Builds a lookup window with one grid that shows the number and name of each cash-flow account,
 * and puts the focus in that grid.
 */
#include "KVZoemUnit.h"

TKVZoemForm* KVZoemForm = nullptr;

TKVZoemForm::TKVZoemForm(QWidget* owner)
    : TLookupBase(owner, "KVZoemForm", "Cash Flow Account Zoom", "Exit", "Use 'Enter' or double click to select") {
    LookupTable.setTableName("KVRek");
    LookupTable.setBoundFields({"KVRek", "Rekening"});
    DBGrid1 = makeGrid("DBGrid1", {{"KVRek", "CFAcc", 80}, {"Rekening", "Account", 220}});
    resize(380, 420);
    created();
}

void TKVZoemForm::prepareShow() { DBGrid1->setFocus(); }
