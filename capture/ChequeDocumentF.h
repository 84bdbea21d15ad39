#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ChequePosting.h"
#include "DataControls.h"
#include "Dataset.h"
#include "Dialogs.h"
#include "Forms.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vt {
class DBLookupComboBox;
}

// How the cheque and the deposit windows differ; everything else they share.
struct ChequeDocumentDesign {
    vt::capture::DocumentKind kind;
    const char* instanceName;
    const char* periodBoxName;    // "PeriodeCombo", "PerCombo"
    const char* cashFlowBoxName;  // "KVList", "KvList"
    QString caption;
    QString splitMode, accountMode;  // RadioButton1, RadioButton2
    // The labels of Edit8, the period, the cash book, the payee, Edit3, the cash-flow box, the cost box,
    // CheckBox1, Edit6, Edit4 and Edit5.
    QString numberLabel, periodLabel, cashBookLabel, payeeLabel, invoiceLabel, cashFlowLabel, costLabel;
    QString inclusiveLabel, exclusiveLabel, vatLabel, amountLabel;
    QString saveCaption, exitCaption;
    QStringList hints;              // the key hints, one label a line
    QList<vt::GridColumn> columns;  // the grid's columns with their titles
    bool orderedByAccount = false;  // the split lines and the chart's lists by account number
    bool rereadOnShow = false;      // the split lines are read again each time the window is shown
    bool hidesCashBookAndPayee = false;  // until a mode is chosen

    // The texts of the refusals, and the box every refusal shows.
    QString confirmation;
    QString totalsNotCurrent, numberMissing, invoiceMissing, periodInvalid, payerMissing, noLines;
    QString lineAccount, lineDescription, lineQuantity, linePrice, lineVatCode;
    QString accountNumberMissing, accountPeriodInvalid, accountPayerMissing, amountMissing;
    vt::MsgType refusalBox = vt::MsgType::Warning;
    // The refusals shown in an information box whatever `refusalBox` says.
    QStringList informationRefusals;
    // The split-mode document checks in their order, after the totals check.
    enum class Check { Number, Invoice, Period, Payer };
    std::vector<Check> splitChecks;
};

const ChequeDocumentDesign& chequeDocumentDesign(vt::capture::DocumentKind kind);

// One payment or one receipt typed and posted at once: either split over lines of their own account,
// quantity, price and VAT code, or one amount paid to or received from an account. The base of the cheque
// and the deposit windows, which differ only as their design says. The split lines wait in `Tjektoedeel`,
// which both windows share.
class TChequeDocumentForm : public vt::Form {
    Q_OBJECT
public:
    TChequeDocumentForm(QWidget* owner, const ChequeDocumentDesign& design);
    ~TChequeDocumentForm() override;

    const ChequeDocumentDesign& design() const { return design_; }
    vt::capture::DocumentKind kind() const { return design_.kind; }

    // Datasets, each over the whole of its table in the open year. The legs and side records are appended
    // by the posting's writer, so those tables are never loaded here.
    vt::Dataset Table1{"Table1", "Tjektoedeel"};  // the split lines
    vt::Dataset RekTable{"RekTable", "Kodelys"};  // the chart, in stored order
    vt::Dataset BTWTable{"BTWTable", "BTWTipes"};
    vt::Dataset KVTable{"KVTable", "KVRek"};
    vt::Dataset PerTable{"PerTable", "Periodes"};
    vt::Dataset CostTable{"CostTable", "CostRek"};
    vt::DataSource* DataSource1 = nullptr;
    vt::DataSource* PerSource = nullptr;
    vt::DataSource* CostSource = nullptr;

    QGroupBox* GroupBox1 = nullptr;  // "Select the type of transaction"
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QLineEdit* Edit8 = nullptr;  // the document number
    vt::DBLookupComboBox* PeriodeCombo = nullptr;  // named PerCombo in the deposit window
    QDateEdit* DatePicker = nullptr;
    QComboBox* KasboekCombo = nullptr;
    QComboBox* FirmaCombo = nullptr;
    QLineEdit* Edit3 = nullptr;  // the invoice number
    QComboBox* KVList = nullptr;  // named KvList in the deposit window
    vt::DBLookupComboBox* KosteCombo = nullptr;
    QCheckBox* CheckBox1 = nullptr;  // the unit prices include VAT
    QLineEdit* Edit6 = nullptr;  // exclusive total
    QLineEdit* Edit4 = nullptr;  // VAT total
    QLineEdit* Edit5 = nullptr;  // the document amount
    QPushButton* SpeedButton1 = nullptr;  // works out the totals
    QPushButton* BitBtn2 = nullptr;  // "Save and Process"
    QPushButton* BitBtn1 = nullptr;  // exit
    QWidget* Panel1 = nullptr;  // the grid panel
    vt::DBGrid* Grid = nullptr;
    vt::DBNavigator* DBNavigator1 = nullptr;
    // The labels of the document fields, by the name of their control, and the key hints.
    QLabel* LabelOf(const QString& control) const;
    QList<QLabel*> HintLabels;

    void RadioButton1Click();
    void RadioButton2Click();
    void Table1CalcFields(vt::Dataset& ds);
    void SpeedButton1Click();
    void BitBtn2Click();
    void BitBtn1Click();
    // F5 and F6 in the grid; true when the key was one of them.
    bool GridKeyUp(QKeyEvent* event);

    // Reads the chart and the VAT codes again, with the lines' calculated fields.
    void rereadCodes();

protected:
    void formCreate() override;
    void formShow() override;
    // Sets the window's texts from its design.
    void applyTexts();

private:
    struct Row {
        QLabel* label;
        QWidget* field;
    };
    void placeRow(int row, const QString& control);
    void setShown(const QStringList& controls, bool shown);
    void fillLists();
    // The cash-flow box from the cash-flow codes, keeping the code chosen in it.
    void refillCashFlowList();
    std::vector<vt::capture::PricedLine> linesInGridOrder() const;
    vt::capture::DocumentHeader header(int64_t period) const;
    void showTotals(const vt::capture::DocumentTotals& t);
    void clearDocument();
    void refuse(const QString& text, std::optional<size_t> line);
    bool cashFlowInUse() const;
    bool costInUse() const;

    const ChequeDocumentDesign& design_;
    QGridLayout* fields_ = nullptr;
    std::unordered_map<std::string, Row> rows_;
    std::unordered_map<std::string, std::string> accountNames_;
    std::unordered_map<int64_t, double> vatRates_;
};
