/*
 * Shows a confirmation window with a flashing panel and, after a second question, empties the
 * ledger tables. The deletion is a free function that needs only a connection; the window takes
 * that from the ledger window's TransTable. Afterwards the ledger window's open datasets are
 * refreshed, and this window closes whether or not the deletion succeeded.
 */
#include "WaarskuwingF.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "Connection.h"
#include "Dialogs.h"
#include "GrootbUnit.h"

TWaarskuwingForm* WaarskuwingForm = nullptr;

namespace vt::ledger {

// Detail rows go first, then the legs. Each count is taken straight after its own DELETE, before
// the next statement runs.
LedgerEmptied deleteAllLegs(Connection& db) {
    LedgerEmptied out;
    Transaction t(db);
    db.execute("DELETE FROM \"KredDet\"");
    out.details = db.changes();
    db.execute("DELETE FROM \"Transaksies\"");
    out.legs = db.changes();
    t.commit();
    return out;
}

}  // namespace vt::ledger

// Without a ledger argument the global GrootbForm is used, as it stands at construction; it may be
// null, which OKButtonClick checks.
TWaarskuwingForm::TWaarskuwingForm(QWidget* owner, TGrootbForm* ledger)
    : vt::Form(owner, "WaarskuwingForm"), ledger_(ledger ? ledger : GrootbForm) {
    setWindowTitle("Waarskuwing");
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    Panel2 = new QLabel("WARNING", this);
    Panel2->setObjectName("Panel2");
    Panel2->setAlignment(Qt::AlignCenter);
    // Without this the label would not fill its background, and the palette's Window colour set in
    // paintPanel would not show.
    Panel2->setAutoFillBackground(true);
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Raised);
    QFont big("Arial");
    big.setPixelSize(40);
    big.setBold(true);
    Panel2->setFont(big);
    Panel2->setMinimumHeight(80);
    paintPanel(true);

    Label1 = new QLabel(
        "All transactions will be permanently removed from general ledger.  Are you sure you want to continue?", this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);

    OKButton = vt::makeButton(this, "OKButton", "Continue");
    CancelButton = vt::makeButton(this, "CancelButton", "Cancel");
    // The default button is the one that leaves the ledger untouched.
    CancelButton->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel2);
    layout->addWidget(Label1);
    layout->addLayout(buttons);
    setFixedSize(420, 220);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    Timer1->start();
    created();
}

TWaarskuwingForm::~TWaarskuwingForm() = default;

void TWaarskuwingForm::paintPanel(bool redOnWhite) {
    redOnWhite_ = redOnWhite;
    QPalette p = Panel2->palette();
    p.setColor(QPalette::Window, redOnWhite ? Qt::white : Qt::red);
    p.setColor(QPalette::WindowText, redOnWhite ? Qt::red : Qt::white);
    Panel2->setPalette(p);
    Panel2->update();
}

// The next state comes from the panel's present background: white at the start, so the first tick
// turns it red and the second white again, a full cycle in 200 ms.
void TWaarskuwingForm::Timer1Timer() {
    paintPanel(Panel2->palette().color(QPalette::Window) != QColor(Qt::white));
}

void TWaarskuwingForm::CancelButtonClick() { close(); }

void TWaarskuwingForm::OKButtonClick() {
    // Any answer but OK returns here with the window still open.
    if (vt::messageDlg("LAST WARNING\nAll transactions are going to be permanently deleted from general ledger",
                       vt::MsgType::Warning, vt::Buttons::OkCancel) != vt::mrOk)
        return;
    vt::Connection* db = ledger_ ? ledger_->TransTable->connection() : nullptr;
    if (db && db->connected()) {
        // The destructor turns the checks back on however the block is left. They stay off during
        // the refreshes below too.
        struct ChecksOff {
            ChecksOff() { DetailDeleteChecks = false; }
            ~ChecksOff() { DetailDeleteChecks = true; }
        } checksOff;
        try {
            vt::ledger::deleteAllLegs(*db);
        } catch (const std::exception& e) {
            vt::messageDlg(QString::fromStdString(e.what()), vt::MsgType::Error, vt::Buttons::Ok);
        }
        // Each dataset has its own try, so one failed refresh does not keep the others from being
        // refreshed.
        for (vt::Dataset* d : {ledger_->Table2, ledger_->Table3, ledger_->TransTable, ledger_->STable}) {
            try {
                if (d->active()) d->refresh();
            } catch (const std::exception&) {
                // The next show of the ledger window reads the tables again.
            }
        }
    }
    close();
}
