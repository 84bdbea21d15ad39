#pragma once
#include "LookupBase.h"

// The cash-flow account lookup: the rows of KVRek in the order the table returns them.
class TKVZoemForm : public TLookupBase {
    Q_OBJECT
public:
    explicit TKVZoemForm(QWidget* owner = nullptr);

    vt::DBGrid* DBGrid1 = nullptr;

    vt::Field LookupTableKVRek() { return LookupTable.field("KVRek"); }
    vt::Field LookupTableRekening() { return LookupTable.field("Rekening"); }
protected:
    void prepareShow() override;
    bool canAccept() override { return !LookupTable.isEmpty(); }
};

extern TKVZoemForm* KVZoemForm;
