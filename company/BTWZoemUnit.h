/*
 * Declares the VAT code lookup, which adds a table, a grid and field accessors to TLookupBase.
 */
#pragma once
#include "LookupBase.h"

// The VAT code lookup: the codes of BTWTipes in code order.
class TBTWZoemForm : public TLookupBase {
    Q_OBJECT
public:
    explicit TBTWZoemForm(QWidget* owner = nullptr);

    vt::DBGrid* DBGrid1 = nullptr;

    vt::Field LookupTableBTWKode() { return LookupTable.field("BTWKode"); }
    vt::Field LookupTableBeskrywing() { return LookupTable.field("Beskrywing"); }
    vt::Field LookupTablePersentasie() { return LookupTable.field("Persentasie"); }
protected:
    void prepareShow() override;
    // With no codes in the table there is no current record to take, so accepting is refused.
    bool canAccept() override { return !LookupTable.isEmpty(); }
};

extern TBTWZoemForm* BTWZoemForm;
