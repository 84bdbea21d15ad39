#pragma once
#include <QString>

#include "DataControls.h"
#include "Dataset.h"
#include "Forms.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// What every lookup dialog shares: the public OK flag, the accept and cancel buttons, the hint in the
// bottom bar and, for the five that list a table, the dataset LookupTable.
//
// A caller shows the dialog modally and reads the chosen row (or date) only when OK is set. OK is
// cleared on every show, so a dialog cancelled or closed with its close box never reports an earlier
// choice. LookupTable is bound again to the open year and reopened on every show; a filter the caller
// put on it stays in force until that caller removes it.
class TLookupBase : public vt::Form {
    Q_OBJECT
public:
    TLookupBase(QWidget* owner, const QString& name, const QString& caption, const QString& cancelCaption,
                const QString& hint);
    ~TLookupBase() override;

    bool OK = false;

    // Not bound to a table in the date dialog.
    vt::Dataset LookupTable{"LookupTable"};
    vt::DataSource* DataSource1 = nullptr;

    QWidget* Panel1 = nullptr;         // the bottom bar
    QPushButton* OKButton = nullptr;   // "AANVAAR": the dialog's default button
    QPushButton* CancelButton = nullptr;
    QLabel* HintLabel = nullptr;

    // Accepts the current choice when there is one: sets OK and closes.
    void OKButtonClick();
    void CancelButtonClick();

protected:
    // Where a dialog puts its own components, above the bottom bar.
    QVBoxLayout* body() const { return body_; }
    // Runs on every show, after OK was cleared and LookupTable reopened.
    virtual void prepareShow() {}
    // False while there is nothing to accept; the dialog then stays open.
    virtual bool canAccept() { return true; }
    // Moves LookupTable (or the dialog's own state) to the choice just before the dialog closes.
    virtual void takeChoice() {}
    // A grid over LookupTable in the layout every table lookup uses.
    vt::DBGrid* makeGrid(const QString& name, const QList<vt::GridColumn>& columns);

    void formShow() override;
    bool keyPreview(QKeyEvent* event) override;

private:
    QVBoxLayout* body_ = nullptr;
};
