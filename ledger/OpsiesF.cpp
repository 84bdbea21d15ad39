/*
 * Builds the options dialog of a ledger report and turns the choices into filter text. The
 * constructor creates the controls, sets their starting state and, if a year is connected, has
 * fillLists() load the accounts and periods. The click handlers then open the period lists and,
 * below them, the dates. accountFilter() and reportFilter() cut the numbers back out of the front
 * of the chosen list lines, so the line format in fillLists() and the lengths of those cuts have
 * to agree.
 */
#include "OpsiesF.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "DataUnit.h"
#include "Dataset.h"
#include "Date.h"
#include "Filter.h"
#include "YearContext.h"

TOpsiesForm* OpsiesForm = nullptr;

namespace {

// Used for the date editors and for the filter text alike, so a report filters on the date as it
// was shown.
const char* const kShortDate = "yyyy/MM/dd";

QString qs(const std::string& s) { return QString::fromStdString(s); }

QString shortDate(const vt::Date& d) { return qs(d.toShort()); }

}  // namespace

TOpsiesForm::TOpsiesForm(QWidget* owner, vt::Connection* year) : vt::Form(owner, "OpsiesForm") {
    setWindowTitle("General Ledger Report Options");

    auto* grid = new QGridLayout;
    int row = 0;
    // Takes `row` by reference, so captioned rows and the check boxes placed with row++ share one
    // running count.
    auto addRow = [&](const QString& caption, QWidget* w) {
        auto* l = new QLabel(caption, this);
        l->setBuddy(w);
        grid->addWidget(l, row, 0);
        grid->addWidget(w, row, 1);
        ++row;
    };
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        c->setMinimumWidth(360);
        return c;
    };
    auto check = [this](const char* name, const QString& caption) {
        auto* c = new QCheckBox(caption, this);
        c->setObjectName(name);
        return c;
    };
    auto dateEdit = [this](const char* name) {
        auto* d = new QDateEdit(this);
        d->setObjectName(name);
        d->setDisplayFormat(kShortDate);
        d->setCalendarPopup(true);
        return d;
    };

    BRekList = combo("BRekList");
    ERekList = combo("ERekList");
    // A list sized to its widest account lays out every name of the chart each time the dialog opens, which
    // on a chart of thousands of accounts takes longer than the report; it is sized to the longest an
    // account's line can be instead ("GBRek - Rekening").
    for (QComboBox* c : {BRekList, ERekList}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(50);
    }
    PerCheck = check("PerCheck", "Use Periods");
    BPerList = combo("BPerList");
    EPerList = combo("EPerList");
    DatCheck = check("DatCheck", "Use Dates");
    BDat = dateEdit("BDat");
    EDat = dateEdit("EDat");
    DebKredCheck = check("DebKredCheck", "Print detail of debtors and creditors");
    NulCheck = check("NulCheck", "Print zero accounts");

    addRow("Start account", BRekList);
    addRow("End account", ERekList);
    grid->addWidget(PerCheck, row++, 1);
    addRow("Start period", BPerList);
    addRow("End period", EPerList);
    grid->addWidget(DatCheck, row++, 1);
    addRow("Start date", BDat);
    addRow("End date", EDat);
    grid->addWidget(DebKredCheck, row++, 1);
    grid->addWidget(NulCheck, row++, 1);

    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");
    Button1 = new QPushButton("Accept", this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // a fixed border

    connect(Button1, &QPushButton::clicked, this, [this] { setModalResult(vt::mrOk); });
    connect(Button2, &QPushButton::clicked, this, [this] { setModalResult(vt::mrCancel); });
    // clicked follows the user's click but not setChecked(), so code that ticks a box itself also
    // has to call the matching handler.
    connect(PerCheck, &QCheckBox::clicked, this, [this] { PerCheckClick(); });
    connect(DatCheck, &QCheckBox::clicked, this, [this] { DatCheckClick(); });

    const QDate today = QDate::currentDate();
    BDat->setDate(today);
    EDat->setDate(today);
    DatCheck->setEnabled(false);
    // Neither this box nor NulCheck is enabled anywhere in this class; as public members they can
    // be switched on from outside.
    DebKredCheck->setEnabled(false);
    NulCheck->setEnabled(false);
    setControlEnabled(BPerList, false);
    setControlEnabled(EPerList, false);
    setControlEnabled(BDat, false);
    setControlEnabled(EDat, false);

    // A connection passed in takes precedence over the one in FormData. If neither is there and
    // connected, the lists stay empty and the dialog is still built.
    vt::Connection* db = year ? year : (FormData ? &FormData->ConnectionYear : nullptr);
    if (db && db->connected()) fillLists(*db);
    created();
}

// Both tables are read in order of their number, so selecting the first line as start and the last
// as end covers the full range by default.
void TOpsiesForm::fillLists(vt::Connection& year) {
    vt::Dataset GBTable("GBTable", "Kodelys");
    GBTable.setConnection(&year);
    GBTable.setIndexFieldNames("GBRek");
    GBTable.open();
    for (GBTable.first(); !GBTable.eof(); GBTable.next())
        BRekList->addItem(qs(GBTable["GBRek"].asString() + " - " + GBTable["Rekening"].asString()));
    GBTable.close();
    // Copies the finished lines, so the table is read once and both lists hold the same entries at
    // the same positions.
    for (int i = 0; i < BRekList->count(); ++i) ERekList->addItem(BRekList->itemText(i));
    BRekList->setCurrentIndex(BRekList->count() > 0 ? 0 : -1);
    // On an empty list this is -1, which Qt takes as no selection.
    ERekList->setCurrentIndex(ERekList->count() - 1);

    // Only the word between the two dates depends on the language; the number at the front of the
    // line, which the filter reads, does not.
    const bool eng = vt::yearContext().eng;
    vt::Dataset PerTable("PerTable", "Periodes");
    PerTable.setConnection(&year);
    PerTable.setIndexFieldNames("PeriodeNr");
    PerTable.open();
    for (PerTable.first(); !PerTable.eof(); PerTable.next())
        BPerList->addItem(QString::number(PerTable["PeriodeNr"].asInteger()) + " - " +
                          shortDate(PerTable["BeginDatum"].asDate()) + (eng ? " to " : " tot ") +
                          shortDate(PerTable["EindDatum"].asDate()));
    PerTable.close();
    for (int i = 0; i < BPerList->count(); ++i) EPerList->addItem(BPerList->itemText(i));
    BPerList->setCurrentIndex(BPerList->count() > 0 ? 0 : -1);
    EPerList->setCurrentIndex(EPerList->count() - 1);
}

void TOpsiesForm::setControlEnabled(QWidget* control, bool enabled) {
    QPalette pal = control->palette();
    // The enabled colour comes from a fresh QWidget, because an earlier call may have overwritten
    // the control's own Base with the button colour.
    pal.setColor(QPalette::Base, enabled ? QWidget().palette().color(QPalette::Base)
                                         : control->palette().color(QPalette::Button));
    control->setPalette(pal);
    control->setEnabled(enabled);
}

// Dates can be chosen only on top of periods. Unticking the periods leaves DatCheck ticked if it
// was, but reportFilter() then passes over the dates.
void TOpsiesForm::PerCheckClick() {
    const bool on = PerCheck->isChecked();
    setControlEnabled(BPerList, on);
    setControlEnabled(EPerList, on);
    DatCheck->setEnabled(on);
}

void TOpsiesForm::DatCheckClick() {
    const bool on = DatCheck->isChecked();
    setControlEnabled(BDat, on);
    setControlEnabled(EDat, on);
}

// Joins the clauses with "and", both ends of each range included. The suffix is added unchanged,
// so it has to bring its own " and " in front.
QString TOpsiesForm::reportFilter(const QString& suffix) const {
    QString f = "( GBRek <> '000/000' )";
    if (PerCheck->isChecked()) {
        // Two characters hold any period number up to 99: a line starting "1 - " gives "1" and a
        // blank, one starting "12 - " gives "12".
        f += " and ( Periode >= " + BPerList->currentText().left(2) + " )";
        f += " and ( Periode <= " + EPerList->currentText().left(2) + " )";
        if (DatCheck->isChecked()) {
            f += " and ( Datum >= " + qs(vt::filterLiteral(BDat->date().toString(kShortDate).toStdString())) + " )";
            f += " and ( Datum <= " + qs(vt::filterLiteral(EDat->date().toString(kShortDate).toStdString())) + " )";
        }
    }
    return f + suffix;
}

// Seven characters are the length of a number such as 600/000, which stands before the " - " of
// the line. A start account after the end account gives a range that matches nothing.
QString TOpsiesForm::accountFilter() const {
    return "( GBRek >= " + qs(vt::filterLiteral(BRekList->currentText().left(7).toStdString())) + " )" + " and " +
           "( GBRek <= " + qs(vt::filterLiteral(ERekList->currentText().left(7).toStdString())) + " )";
}

// Returns true for a key it has dealt with and false for everything else.
bool TOpsiesForm::keyPreview(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    if (event->key() == Qt::Key_Escape) {
        // Goes through the button, so the key has the same effect as a click and none while the
        // button is disabled.
        Button2->click();
        return true;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !BDat->calendarWidget()->isVisible()) {
        Button1->click();
        return true;
    }
    return false;
}
