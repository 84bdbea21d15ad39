#pragma once
#include <QComboBox>
#include <QHash>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DataControls.h"
#include "Dataset.h"
#include "DocumentPrint.h"
#include "Forms.h"
#include "Money.h"

class QAbstractItemDelegate;
class QCheckBox;
class QDateEdit;
class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;

namespace vt {
class Connection;
}

namespace vt::invoicing {

// A document line's amounts: the amount without VAT and the VAT on it, each held to four decimals.
struct LineAmounts {
    Money subTotal;
    Money vat;
};

// What one line comes to at `rate` percent (no rate counts as 0). With inclusive prices the unit price holds
// the VAT and the amount without it is taken out of quantity times price; otherwise quantity times price is
// the amount without VAT. The VAT is worked out from that amount as held to four decimals.
LineAmounts lineAmounts(double quantity, Money unitPrice, std::optional<double> rate, bool inclusive);

// Why `number` cannot become a new document, or nothing when it can. A number is refused when it is empty,
// longer than a document number may be, unfit for the name of the document's PDF file, or already held by
// an open document of any type or by a document of the history, compared without regard to case.
std::optional<std::string> refusedDocumentNumber(Connection& year, std::string_view number);

// The numbers of the open documents of one type, read as that one column and ordered as the number list
// shows them.
std::vector<std::string> openDocumentNumbers(Connection& year, int type);

// The client lists' entries for one account: "number - name" and "name - number".
QString clientByNumber(const QString& account, const QString& name);
QString clientByName(const QString& account, const QString& name);

}  // namespace vt::invoicing

// Credit sales: open documents of the five types are created under their numbers, given a client, period,
// date, message and lines, saved and removed. Created by the transactions menu, shown modally and freed.
class TInvoiceForm : public vt::Form {
    Q_OBJECT
public:
    explicit TInvoiceForm(QWidget* owner = nullptr);
    ~TInvoiceForm() override;

    vt::Dataset FaktuurTable{"FaktuurTable", "faktuur2018"};
    vt::Dataset DetTable{"DetTable", "FakDet2018"};
    vt::Dataset CalcTable{"CalcTable", "FakDet2018"};
    vt::Dataset KodeTable{"KodeTable", "Kodelys"};
    vt::Dataset BesTable{"BesTable", "RekBes2018"};
    vt::Dataset RekTable{"RekTable", "Kodelys"};
    vt::Dataset BTWTable{"BTWTable", "BTWTipes"};
    vt::Dataset PerTable{"PerTable", "Periodes"};
    vt::Dataset BoodskapTable{"BoodskapTable", "Boodskap"};
    vt::DataSource* FaktuurSource = nullptr;
    vt::DataSource* DetSource = nullptr;
    vt::DataSource* KodeSource = nullptr;
    vt::DataSource* BesSource = nullptr;

    QComboBox* TipeCombo = nullptr;
    QComboBox* FaktuurCombo = nullptr;
    QPushButton* VeranderButton = nullptr;  // "Edit" / "Create"
    QPushButton* VolgendeButton = nullptr;  // "Next"
    QPushButton* UitgangButton = nullptr;   // "Exit"
    QFrame* FaktuurPanel = nullptr;
    QComboBox* PerCombo = nullptr;
    QDateEdit* DatumCombo = nullptr;
    QComboBox* KodeCombo = nullptr;
    QComboBox* RekCombo = nullptr;
    vt::DBText *DBText1 = nullptr, *DBText2 = nullptr, *DBText3 = nullptr, *DBText4 = nullptr;
    vt::DBEdit* DBEdit4 = nullptr;  // order number
    vt::DBEdit* DBEdit5 = nullptr;  // the client's VAT number
    vt::DBGrid* Grid = nullptr;
    QCheckBox* InkCheck = nullptr;
    QComboBox* BoodskapCombo = nullptr;
    vt::DBEdit* DBEdit1 = nullptr;  // exclusive total
    vt::DBEdit* DBEdit2 = nullptr;  // VAT total
    vt::DBEdit* DBEdit3 = nullptr;  // invoice total
    QPushButton* ToolbarButton975 = nullptr;  // "Add Codes"
    QPushButton* ToolbarButton973 = nullptr;  // "Save and Post"
    QPushButton* StoorButton = nullptr;       // "Save"
    QPushButton* ToolbarButton974 = nullptr;  // "&Print Invoice"
    QPushButton* ToolbarButton972 = nullptr;  // "Remove"
    QPushButton* ToolbarButton971 = nullptr;  // "Remove line"

    void TipeComboChange();
    void FaktuurComboChange();
    void VeranderButtonClick();
    void StoorButtonClick();
    void ToolbarButton972Click();
    void VolgendeButtonClick();
    void UitgangButtonClick();
    void ToolbarButton975Click();
    void KodeComboChange();
    void RekComboChange();
    void InkCheckClick();
    void ToolbarButton971Click();
    bool GridKeyUp(QKeyEvent* event);
    void GridExit();
    void ToolbarButton973Click();
    void ToolbarButton974Click();
    // Writes the open document's PDF into the year's "PDFInvoices", under a temporary name that the posting
    // puts in place with its commit, and keeps the file's final path in PDFInvoiceLocation.
    void ExportInvoicePdf();
    // The open document as printed: the window's boxes as they stand and the lines as calculated now.
    vt::invoicing::DocumentPrint documentPrint() const;

protected:
    void formShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void FormCreate();
    void fillNumberList();
    void fillPeriods();
    void fillClients();
    void fillMessages();
    void loadControls();
    void setEditing(bool on);
    void DetTableBeforePost(vt::Dataset& ds);
    void CalcFields(vt::Dataset& ds);
    void Faktuur2018TableBeforeDelete(vt::Dataset& ds);
    void setTotals();
    void storeLookup(const std::vector<std::pair<std::string, vt::Value>>& values);
    std::string yearFolder() const;
    int chosenType() const;
    void showFourDecimals();
    void readDocumentRows(vt::Dataset& ds, const std::string& number);
    void releaseDocument();
    void storePendingLine();
    int clientIndex(const QString& account) const;

    bool yearOpen_ = false;
    std::vector<std::string> numbers_;  // the chosen type's open documents, as the number list shows them
    bool editing_ = false;
    bool syncingClients_ = false;
    bool removing_ = false;
    // Where each entry of the client lists stands, by the entry's text and, in the list by number, by its
    // first seven characters (the account), so that a client is found without reading the lists' items.
    QHash<QString, int> clientsByNumber_, clientsByName_, clientAccounts_;
    QAbstractItemDelegate* fourDecimals_ = nullptr;
    std::string PDFInvoiceLocation;
    std::filesystem::path pdfTemporary_;
    // What the posting's PDF shows: the document as it was saved, with the totals the legs carry.
    std::optional<vt::invoicing::DocumentPrint> postedPrint_;
};

extern TInvoiceForm* InvoiceForm;
