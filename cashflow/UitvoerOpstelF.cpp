/*
 * Builds the dialog for the planning values and reads or writes the numbers typed in it. Accepting
 * only checks the three number boxes; nothing is converted or stored, so the values are to be read
 * from the controls afterwards, the numbers through planningNumber again.
 */
#include "UitvoerOpstelF.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Dialogs.h"

using namespace vt;

std::optional<double> planningNumber(const QString& text) {
    static const QRegularExpression number(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)");
    if (!number.match(text).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // A text can fit the pattern and still not fit a double: "1e999" fails here.
    if (!ok) return std::nullopt;
    return v;
}

QString planningText(double value) { return QString::number(value, 'f', QLocale::FloatingPointShortest); }

TUitvoerOpstelForm::TUitvoerOpstelForm(QWidget* owner) : Form(owner, "UitvoerOpstelForm") {
    setWindowTitle("Export Setup");
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    root->addLayout(form);
    auto label = [&](QLabel*& l, const char* name, const char* text, QWidget* field) {
        l = new QLabel(text, this);
        l->setObjectName(name);
        l->setBuddy(field);
        form->addRow(l, field);
    };
    // Makes the box and returns it, so within a label(...) call the member is set before the label
    // takes it as its buddy.
    auto edit = [&](QLineEdit*& e, const char* name) {
        e = new QLineEdit(this);
        e->setObjectName(name);
        return e;
    };
    label(Label1, "Label1", "Company Name", edit(FirmaNaamEdit, "FirmaNaamEdit"));
    FirmaNaamEdit->setMinimumWidth(300);
    MaandCombo = new QComboBox(this);
    MaandCombo->setObjectName("MaandCombo");
    // The position in this list is the month number counted from 0, as SkvHeader::startMonth has
    // it.
    MaandCombo->addItems({"January", "February", "March", "April", "May", "June", "July", "August", "September",
                          "October", "November", "December"});
    label(Label2, "Label2", "Start month", MaandCombo);
    JaarUpDown = new QSpinBox(this);
    JaarUpDown->setObjectName("JaarUpDown");
    JaarUpDown->setRange(1900, 2500);
    label(Label3, "Label3", "Start year", JaarUpDown);
    label(Label4, "Label4", "Interest received %", edit(OntvangEdit, "OntvangEdit"));
    label(Label5, "Label5", "Interest paid %", edit(BetaalEdit, "BetaalEdit"));
    label(Label6, "Label6", "Bank limit", edit(LimietEdit, "LimietEdit"));
    OKButton = makeButton(this, "OKButton", "Accept");
    root->addLayout(buttonRow({OKButton}));
    connect(OKButton, &QPushButton::clicked, this, &TUitvoerOpstelForm::OKButtonClick);
    created();
}

void TUitvoerOpstelForm::OKButtonClick() {
    // Stops at the first box that does not parse, an empty one included, and leaves the dialog
    // open with the texts as typed.
    for (QLineEdit* e : {OntvangEdit, BetaalEdit, LimietEdit}) {
        if (!planningNumber(e->text())) {
            messageDlg(e->text() + "is not a valid value", MsgType::Error, Buttons::Ok);
            return;
        }
    }
    setModalResult(mrOk);
}
