#pragma once
#include "LookupBase.h"

// The cost code lookup: the cost centres of CostRek by code.
class TKosteZoemForm : public TLookupBase {
    Q_OBJECT
public:
    explicit TKosteZoemForm(QWidget* owner = nullptr);

    vt::DBGrid* DBGrid1 = nullptr;

    vt::Field LookupTableKode() { return LookupTable.field("Kode"); }
    vt::Field LookupTableBeskrywing() { return LookupTable.field("Beskrywing"); }
protected:
    void prepareShow() override;
    bool canAccept() override { return !LookupTable.isEmpty(); }
};

extern TKosteZoemForm* KosteZoemForm;
