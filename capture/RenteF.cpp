/*
 * Shows a modal window that edits the interest account and rate in the `Firma` row and starts the
 * interest run. The data controls write through RegSource into RegTable, while GBTable supplies
 * the account list and, after a refresh, the debtors. formCreate opens both tables on the year
 * connection, request() turns the controls into a LevyRequest, and Button2Click hands that to
 * runLevy and reports the outcome. An edit still open when the window closes is cancelled, not
 * posted.
 */
#include "RenteF.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <memory>

#include "DataUnit.h"
#include "Dialogs.h"
#include "LookupComboBox.h"

using namespace vt;

TRenteForm* RenteForm = nullptr;

TRenteForm::TRenteForm(QWidget* owner) : Form(owner, "RenteForm") {
    setWindowTitle("Interest Levy");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    RegSource = new DataSource(this, "RegSource");
    RegSource->setDataset(&RegTable);
    GBSource = new DataSource(this, "GBSource");
    GBSource->setDataset(&GBTable);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 14, 18, 14);
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(8);

    RekList = new DBLookupComboBox(this, "RekList");
    // Two sources meet in this control: the choices come from GBTable, but the chosen `GBRek` is
    // stored in `RenteRek` of RegTable.
    RekList->setListSource(GBSource);
    RekList->setKeyField("GBRek");
    RekList->setListFields({"GBRek", "Rekening"});
    RekList->setDataSource(RegSource);
    RekList->setDataField("RenteRek");
    RekList->setMinimumWidth(160);
    form->addRow("Interest Account", RekList);

    PersEdit = new DBEdit(this, "PersEdit");
    PersEdit->setDataSource(RegSource);
    PersEdit->setDataField("RentePer");
    // Lets through digits with at most one decimal point, such as "12.5"; a sign or a comma is
    // refused, and empty text passes.
    PersEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*([.][0-9]*)?"), PersEdit));
    form->addRow("Percentage Interest", PersEdit);

    DBNavigator1 = new DBNavigator(this, "DBNavigator1");
    DBNavigator1->setDataSource(RegSource);
    DBNavigator1->setVisibleButtons({NavButton::Post, NavButton::Cancel});
    form->addRow(QString(), DBNavigator1);

    DaeList = new QComboBox(this);
    DaeList->setObjectName("DaeList");
    for (const char* choice : capture::kLevyChoices) DaeList->addItem(choice);
    form->addRow("Levy Interest From", DaeList);

    StaatDatum = new QDateEdit(this);
    StaatDatum->setObjectName("StaatDatum");
    StaatDatum->setDisplayFormat("yyyy/MM/dd");
    StaatDatum->setCalendarPopup(true);
    form->addRow("Statement Date", StaatDatum);
    root->addLayout(form);
    root->addSpacing(8);

    Button2 = makeButton(this, "Button2", "Levy");
    Button1 = makeButton(this, "Button1", "Done");
    for (QPushButton* b : {Button2, Button1}) b->setMinimumSize(100, 30);
    root->addLayout(buttonRow({Button2, Button1}));
    // Ties the window to the size its layout asks for, so the user cannot resize it.
    root->setSizeConstraint(QLayout::SetFixedSize);

    connect(Button1, &QPushButton::clicked, this, &TRenteForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TRenteForm::Button2Click);
    RenteForm = this;
    created();
}

TRenteForm::~TRenteForm() {
    // Repeats the work of formClose for a window that is destroyed without having been closed.
    for (Dataset* ds : {&RegTable, &GBTable}) {
        if (editing(*ds)) ds->cancel();
        ds->close();
    }
    // Another window may have taken over the global since, so it is cleared only while it still
    // points here.
    if (RenteForm == this) RenteForm = nullptr;
}

void TRenteForm::formCreate() {
    GBTable.setIndexFieldNames("GBRek");
    // An exception from one table leaves the loop, so the tables after it stay closed; request()
    // tests RegTable for that.
    guarded([&] {
        for (Dataset* ds : {&GBTable, &RegTable}) {
            ds->setConnection(&FormData->ConnectionYear);
            ds->open();
        }
    });
    DaeList->setCurrentIndex(1);
    StaatDatum->setDate(QDate::currentDate());
}

void TRenteForm::formClose(CloseAction& action) {
    (void)action;
    for (Dataset* ds : {&RegTable, &GBTable}) {
        if (editing(*ds)) ds->cancel();
        ds->close();
    }
}

capture::LevyRequest TRenteForm::request() {
    capture::LevyRequest r;
    // Moves what is still being typed into the record first, so a new rate counts even before it
    // is posted.
    RegSource->updateRecord();
    // An empty table in edit still has a new row to read. In the other cases account and rate keep
    // the defaults of LevyRequest.
    if (RegTable.active() && (!RegTable.isEmpty() || editing(RegTable))) {
        r.interestAccount = RegTable.field("RenteRek").asString();
        r.ratePercent = RegTable.field("RentePer").asDouble();
    }
    // The position in the list is the value passed on, so reordering kLevyChoices changes what a
    // choice means.
    r.from = DaeList->currentIndex();
    const QDate d = StaatDatum->date();
    r.statementDate = Date::fromYmd(d.year(), d.month(), d.day()).value_or(Date());
    return r;
}

void TRenteForm::Button1Click() { close(); }

void TRenteForm::Button2Click() {
    const capture::LevyRequest req = request();
    capture::LevyResult result;
    // The question goes to runLevy as a callback that returns true for Yes. When guarded reports
    // failure, `result` was never filled in, so the switch below must not be reached.
    if (!guarded([&] {
            GBTable.refresh();
            result = capture::runLevy(FormData->ConnectionYear, capture::levyDebtors(GBTable), req, [] {
                return messageDlg("Calculate interest on debtor's account ?", MsgType::Confirmation, Buttons::YesNo) ==
                       mrYes;
            });
        }))
        return;
    switch (result.outcome) {
        case capture::PostingOutcome::Declined: break;
        case capture::PostingOutcome::Refused:
            messageDlg(capture::levyRefusalText(result.refusal), MsgType::Error, Buttons::Ok);
            break;
        case capture::PostingOutcome::Failed:
            messageDlg(QString::fromStdString(result.error), MsgType::Error, Buttons::Ok);
            break;
        case capture::PostingOutcome::Posted:
            messageDlg("Interest levy completed", MsgType::Information, Buttons::Ok);
            break;
    }
}

void showInterestLevy(QWidget* menu) {
    // The window has no owner; the unique_ptr frees it when the modal call ends, and its
    // destructor resets RenteForm.
    auto window = std::make_unique<TRenteForm>();
    if (menu) showModalHiding(menu, *window);
    else window->showModal();
}
