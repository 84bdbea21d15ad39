#pragma once
#include "LookupBase.h"

class QComboBox;
class QListWidget;

// The account lookup. Instead of a grid it keeps two lists of the accounts in step: a drop-down of
// names ("name - number") and a list of numbers ("number - name"), each sorted by its text.
class TGBZoemForm : public TLookupBase {
    Q_OBJECT
public:
    explicit TGBZoemForm(QWidget* owner = nullptr);

    QComboBox* ComboBox1 = nullptr;  // the name list
    QListWidget* ListBox1 = nullptr; // the number list

    vt::Field LookupTableGBRek() { return LookupTable.field("GBRek"); }
    vt::Field LookupTableRekening() { return LookupTable.field("Rekening"); }
    vt::Field LookupTableKvRek() { return LookupTable.field("KvRek"); }

    void ComboBox1Change();
    void ListBox1Click();

protected:
    void prepareShow() override;
    bool canAccept() override;
    void takeChoice() override;

private:
    void FillLists();
};

extern TGBZoemForm* GBZoemForm;
