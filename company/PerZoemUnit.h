#pragma once
#include "LookupBase.h"

// The period lookup: the thirteen rows of Periodes in the order the table returns them.
class TPerZoemForm : public TLookupBase {
    Q_OBJECT
public:
    explicit TPerZoemForm(QWidget* owner = nullptr);

    vt::DBGrid* DBGrid1 = nullptr;

    vt::Field LookupTablePeriodeNr() { return LookupTable.field("PeriodeNr"); }
    vt::Field LookupTableBeginDatum() { return LookupTable.field("BeginDatum"); }
    vt::Field LookupTableEindDatum() { return LookupTable.field("EindDatum"); }
protected:
    void prepareShow() override;
    bool canAccept() override { return !LookupTable.isEmpty(); }
};

extern TPerZoemForm* PerZoemForm;
