#include "RegistreerUnit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "PasswordHash.h"
#include "ProgramFolder.h"

using namespace vt;

TFormRegistreer* FormRegistreer = nullptr;

namespace {

constexpr const char* kPasswordField = "Magtigingsnr";

}  // namespace

TFormRegistreer::TFormRegistreer(QWidget* owner) : Form(owner, "FormRegistreer") {
    DataSource1 = new DataSource(this, "DataSource1");
    DataSource1->setDataset(&Table1);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 14, 14, 12);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    root->addLayout(grid);

    const QFontMetrics fm(font());
    QLabel** labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6, &Label7, &Label8, &Label9, &Label10};
    vt::DBEdit** edits[] = {&DBEdit1, &DBEdit2, &DBEdit3, &DBEdit4, &DBEdit5, &DBEdit6, &DBEdit7, &DBEdit8, &DBEdit9};
    struct Column { const char* field; int width; };
    const Column columns[] = {{"Naam", 100},  {"Adreslyn1", 100}, {"Adreslyn2", 60}, {"Adreslyn3", 60},
                              {"Poskode", 10}, {"Tel", 30},        {"Sel", 30},       {"Fax", 30},
                              {"BTWRegNr", 30}, {kPasswordField, 40}};
    for (int i = 0; i < 10; ++i) {
        QLabel* label = new QLabel(this);
        label->setObjectName(QString("Label%1").arg(i + 1));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        *labels[i] = label;
        QLineEdit* box;
        if (i < 9) {
            auto* e = new DBEdit(this, QString("DBEdit%1").arg(i + 1));
            e->setDataSource(DataSource1);
            e->setDataField(columns[i].field);
            *edits[i] = e;
            box = e;
        } else {
            DBEdit10 = new QLineEdit(this);
            DBEdit10->setObjectName("DBEdit10");
            DBEdit10->setEchoMode(QLineEdit::Password);
            box = DBEdit10;
        }
        box->setMaxLength(columns[i].width);
        // Long lines get the full width of the window; short codes and numbers a box their own size.
        const int chars = columns[i].width >= 60 ? 48 : (columns[i].width <= 10 ? 12 : 26);
        const int w = fm.averageCharWidth() * chars + 12;
        if (columns[i].width >= 60)
            box->setMinimumWidth(w);
        else
            box->setFixedWidth(w);
        label->setBuddy(box);
        grid->addWidget(label, i, 0);
        grid->addWidget(box, i, 1, Qt::AlignLeft);
    }
    grid->setColumnStretch(1, 1);

    root->addSpacing(8);
    auto* bottom = new QHBoxLayout;
    DBNavigator1 = new DBNavigator(this, "DBNavigator1");
    DBNavigator1->setVisibleButtons({NavButton::First, NavButton::Post, NavButton::Cancel});
    DBNavigator1->setConfirmDelete(false);
    DBNavigator1->setDataSource(DataSource1);
    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setText("OK");
    BitBtn1->setIcon(qApp->style()->standardIcon(QStyle::SP_DialogOkButton));
    BitBtn1->setDefault(true);
    BitBtn1->setMinimumWidth(90);
    bottom->addWidget(DBNavigator1);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    root->addLayout(bottom);

    connect(BitBtn1, &QPushButton::clicked, this, &TFormRegistreer::BitBtn1Click);
    connect(DBEdit10, &QLineEdit::textEdited, this, &TFormRegistreer::passwordEdited);
    connect(DataSource1, &DataSource::updateRecordRequested, this, &TFormRegistreer::writePassword);
    connect(DataSource1, &DataSource::datasetEvent, this, &TFormRegistreer::datasetChanged);

    // Whatever puts a password into the row, only its hash is stored. An untouched value is left alone:
    // a clear value of an earlier version is replaced when the password dialog first accepts it.
    Table1.beforePost = [](Dataset& ds) {
        Field f = ds.field(kPasswordField);
        const std::string value = f.asString();
        if (value.empty() || isPasswordHash(value)) return;
        if (ds.state() == DatasetState::Edit && ds.valueAt(ds.recNo() - 1, f.index()).toString() == value) return;
        f.setString(hashPassword(value));
    };
    created();
}

TFormRegistreer::~TFormRegistreer() {
    FormDestroy();
    // The data source goes with the window's children, after Table1: unlink it first.
    DataSource1->setDataset(nullptr);
}

void TFormRegistreer::formCreate() {
    ConnectionReg.setDatabase((workingFolder() / "VelkorTellixDataFile.db").string());
    ConnectionReg.open();
    Table1.setConnection(&ConnectionReg);
    Table1.open();
    Table1.first();
    MakeEng();
}

void TFormRegistreer::MakeEng() {
    setWindowTitle("Registration");
    Label1->setText("Company Name");
    Label2->setText("Address Line 1");
    Label3->setText("Address Line 2");
    Label4->setText("Address Line 3");
    Label5->setText("Postal Code");
    Label6->setText("Telephone");
    Label7->setText("Cellphone");
    Label8->setText("Fax");
    Label9->setText("VAT Registration No.");
    Label10->setText("Password");
}

void TFormRegistreer::FormDestroy() { Table1.close(); }

void TFormRegistreer::BitBtn1Click() { close(); }

void TFormRegistreer::formClose(CloseAction& action) {
    // Only a posted row counts: the report headings must keep showing what is stored.
    if (editing(Table1)) Table1.cancel();
    DBEdit10->clear();
    passwordTyped_ = false;
    action = CloseAction::Hide;
}

bool TFormRegistreer::keyPreview(QKeyEvent* event) {
    // BitBtn1 is the default button; a plain window would not press it on Enter by itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        BitBtn1->click();
        return true;
    }
    return false;
}

void TFormRegistreer::passwordEdited() {
    passwordTyped_ = true;
    if (!DataSource1->beginEdit()) {
        passwordTyped_ = false;
        DBEdit10->clear();
    }
}

void TFormRegistreer::writePassword() {
    if (!passwordTyped_ || !editing(Table1)) return;
    // The box as typed: empty removes the password, anything else is hashed by the post.
    Table1.field(kPasswordField).setString(DBEdit10->text().toStdString());
}

void TFormRegistreer::datasetChanged() {
    // Outside an edit the box shows nothing: what it held was posted, cancelled or belongs to another row.
    if (editing(Table1)) return;
    passwordTyped_ = false;
    DBEdit10->clear();
}
