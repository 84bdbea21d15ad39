/*
 * Sets up a lookup over Periodes with number, start and end date. Unlike the cost code lookup it
 * names no index; opening and accepting are left to the base class.
 */
#include "PerZoemUnit.h"

TPerZoemForm* PerZoemForm = nullptr;

TPerZoemForm::TPerZoemForm(QWidget* owner)
    : TLookupBase(owner, "PerZoemForm", "Period Zoom", "Cancel", "Use 'Enter' or double click to select") {
    LookupTable.setTableName("Periodes");
    LookupTable.setBoundFields({"PeriodeNr", "BeginDatum", "EindDatum"});
    DBGrid1 = makeGrid("DBGrid1", {{"PeriodeNr", "Period Nr", 70}, {"BeginDatum", "Start Date", 100},
                                   {"EindDatum", "End Date", 100}});
    resize(360, 420);
    created();
}

void TPerZoemForm::prepareShow() { DBGrid1->setFocus(); }
