#pragma once
#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BankBatchPosting.h"
#include "DataControls.h"
#include "Dataset.h"
#include "Date.h"
#include "Forms.h"
#include "StatementImport.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QPlainTextEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;

// The bank batch window: the payments and deposits of one cash book, typed line by line, kept in `Bondel`
// until they are posted to the ledger; also the recurring payments and deposits and the options that copy
// values from one line to the next. Created for each use, shown modally and freed; the journal print
// creates one without showing it, for the cash book of GBSource.
class TBondelForm : public vt::Form {
    Q_OBJECT
public:
    explicit TBondelForm(QWidget* owner = nullptr);
    ~TBondelForm() override;

    // Datasets, each over the whole of its table in the open year. The ledger legs and side records that a
    // posting writes are appended by the posting's writer, so those tables are never loaded here.
    vt::Dataset GBTable{"GBTable", "Kodelys"};           // the chart; its current row is the chosen cash book
    vt::Dataset BetTable{"BetTable", "Bondel"};          // the payments page
    vt::Dataset DepTable{"DepTable", "Bondel"};          // the deposits page
    vt::Dataset BetBondelTable{"BetBondelTable", "Bondel"};  // the recurring payments page
    vt::Dataset DepBondelTable{"DepBondelTable", "Bondel"};  // the recurring deposits of every cash book
    vt::Dataset BBTable{"BBTable", "Bondel"};            // the cash book's payments in stored order
    vt::Dataset DBTable{"DBTable", "Bondel"};            // the cash book's deposits in stored order
    vt::Dataset Table1{"Table1", "Bondel"};              // every batch line: the import page's
    vt::Dataset Table2{"Table2", "rules2018"};           // the import rules
    vt::Dataset LysTable{"LysTable", "Kodelys"};
    vt::Dataset BTWTable{"BTWTable", "BTWTipes"};
    vt::Dataset KVTable{"KVTable", "KVRek"};
    vt::Dataset KosteTable{"KosteTable", "CostRek"};
    vt::Dataset PeriodeTable{"PeriodeTable", "Periodes"};

    vt::DataSource* GBSource = nullptr;
    vt::DataSource* BetSource = nullptr;
    vt::DataSource* DepSource = nullptr;
    vt::DataSource* BetBondelSource = nullptr;
    vt::DataSource* DepBondelSource = nullptr;

    // The top bar.
    QLabel* Label1 = nullptr;   // "Cashbook"
    QComboBox* RekList = nullptr;
    QLabel* Label7 = nullptr;   // the open year
    QLabel* Label2 = nullptr;   // the keys of the grids
    QLabel* Label3 = nullptr;   // the optional columns

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;  // "Payments"
    QWidget* TabSheet2 = nullptr;  // "Deposits"
    QWidget* TabSheet3 = nullptr;  // "Recurring Payments"
    QWidget* TabSheet4 = nullptr;  // "Recurring Deposits"
    QWidget* TabSheet6 = nullptr;  // "Import"
    QWidget* TabSheet5 = nullptr;  // "Bank File"
    QWidget* TabSheet7 = nullptr;  // "Import Rules"
    QWidget* TabSheet8 = nullptr;  // "Copy Fields"

    vt::DBGrid* BetGrid = nullptr;
    vt::DBGrid* DepGrid = nullptr;
    vt::DBGrid* BetBondelGrid = nullptr;
    vt::DBGrid* DepBondelGrid = nullptr;
    vt::DBNavigator* DBNavigator1 = nullptr;  // payments
    vt::DBNavigator* DBNavigator2 = nullptr;  // deposits
    vt::DBNavigator* DBNavigator3 = nullptr;  // recurring payments
    vt::DBNavigator* DBNavigator4 = nullptr;  // recurring deposits

    QLabel* BetTotaalLabel = nullptr;
    QLabel* DepTotaalLabel = nullptr;
    QPushButton* SpeedButton1 = nullptr;  // post the payments
    QPushButton* SpeedButton2 = nullptr;  // post the deposits
    QPushButton* SpeedButton3 = nullptr;  // print the payments
    QPushButton* SpeedButton4 = nullptr;  // print the deposits
    QPushButton* Button1 = nullptr;       // "Clear all payments"
    QPushButton* Button2 = nullptr;       // "Clear all deposits"
    QPushButton* Button3 = nullptr;       // "Clear all recurring payments"
    QPushButton* Button4 = nullptr;       // "Clear all recurring deposits"
    QPushButton* Button5 = nullptr;       // "Reconciliation" (payments)
    QPushButton* Button6 = nullptr;       // "Reconciliation" (deposits)
    QPushButton* Button7 = nullptr;       // "Sort" (payments)
    QPushButton* Button8 = nullptr;       // "Sort" (deposits)
    QPushButton* BitBtn1 = nullptr;       // "Enter recurring payments"
    QPushButton* BitBtn2 = nullptr;       // "Enter recurring deposits"

    QMenu* PM_SortPayments = nullptr;
    QAction* Reference1 = nullptr;
    QAction* Date1 = nullptr;
    QAction* Period1 = nullptr;
    QAction* AccNo1 = nullptr;
    QMenu* PM_SortDeposits = nullptr;
    QAction* Reference2 = nullptr;
    QAction* Date2 = nullptr;
    QAction* Period2 = nullptr;
    QAction* AccNo2 = nullptr;

    // The copy page.
    QLabel* Label4 = nullptr;        // "Copy field of previous line "
    QCheckBox* CheckBox1 = nullptr;  // Period number
    QCheckBox* CheckBox2 = nullptr;  // Date
    QCheckBox* CheckBox3 = nullptr;  // Reference number
    QCheckBox* CheckBox4 = nullptr;  // VAT
    QCheckBox* CheckBox5 = nullptr;  // Description
    QCheckBox* CheckBox6 = nullptr;  // Increment
    QCheckBox* CheckBox7 = nullptr;  // Today's date
    QLabel* Label5 = nullptr;        // how a reference increments

    // The import page: a bank statement file read into the batches of the chosen cash book.
    vt::DataSource* DataSource1 = nullptr;  // every batch line (Table1)
    QLabel* Label8 = nullptr;        // beside the statement's reference
    QLineEdit* Edit1 = nullptr;      // the statement's reference, the start of every imported line's
    QLabel* Label6 = nullptr;        // "Year :"
    QLineEdit* Edit2 = nullptr;      // the import page's year
    QLabel* Label9 = nullptr;        // beside the first month
    QComboBox* ComboBox1 = nullptr;  // the month of period 1
    QPushButton* BitBtn3 = nullptr;  // "Import Nedbank csv file"
    QPushButton* BitBtn9 = nullptr;  // "Import FNB Personal csv file"
    QPushButton* BitBtn12 = nullptr; // "Import FNB Business csv file"
    QPushButton* BitBtn10 = nullptr; // "Import Standard csv file"
    QPushButton* BitBtn4 = nullptr;  // "Empty Bundle"
    QLabel* Label10 = nullptr;       // the note on other banks
    vt::DBGrid* DBGrid1 = nullptr;
    QFileDialog* OpenDialog2 = nullptr;  // the statement file; made when first used

    // The bank file page: a file shown and edited as plain text.
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* BitBtn5 = nullptr;  // "Load file on Clipboard"
    QPushButton* BitBtn6 = nullptr;  // "Clear Clipboard"
    QPushButton* BitBtn7 = nullptr;  // "Save Clipboard to File"
    QPushButton* BitBtn8 = nullptr;  // "Edit Clipboard"
    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;

    // The import rules page.
    vt::DataSource* DataSource2 = nullptr;  // the rules (Table2)
    vt::DBGrid* ZOLKGrid1 = nullptr;
    QLabel* Label11 = nullptr;       // "Sort:"
    QComboBox* ComboBox2 = nullptr;  // the order of the rules
    QLabel* Label12 = nullptr;       // "<------- TABLE WITH IMPORT RULES"
    QPlainTextEdit* Memo2 = nullptr; // how the rules work
    QWidget* Panel7 = nullptr;       // the bottom bar
    QPushButton* CloseButton = nullptr;

    // The values a new line copies from the lines before it, shared by every page.
    struct Remembered {
        vt::Date date;
        int64_t period = 1;
        std::string reference;
        int64_t vatCode = 2;
        std::string description;
    };
    const Remembered& remembered() const { return remembered_; }

    // The chosen cash book; nullopt when the chart has none.
    std::optional<std::string> cashBook() const;
    // The folder of the year database, where the year's switches are read.
    const std::filesystem::path& yearFolder() const { return yearFolder_; }
    // Whether a posting is running (the window's commands wait meanwhile).
    bool posting() const { return posting_; }

    void ToEng();
    void RekListChange();
    void CloseButtonClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button7Click();
    void Button8Click();
    void Reference1Click();
    void Date1Click();
    void Period1Click();
    void AccNo1Click();
    void Reference2Click();
    void Date2Click();
    void Period2Click();
    void AccNo2Click();
    void CheckBox2Click();
    void CheckBox7Click();
    void CheckBox3Click();
    void CheckBox6Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn9Click();
    void BitBtn12Click();
    void BitBtn10Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn8Click();
    bool ZOLKGrid1KeyUp(QKeyEvent* event);
    void ComboBox2Change();
    void BerekenBetalingsTotale();
    void BerekenDepositoTotale();
    // The next reference after `reference`, for new lines with "Increment" checked.
    std::string bepaalref(const std::string& reference) const;
    // The keys of a batch grid: true when the key was F5 or F6.
    bool GridKeyUp(vt::DBGrid* grid, QKeyEvent* event);

    // Refreshes every dataset of the window.
    void refreshAll();

protected:
    void formCreate() override;
    void formShow() override;
    void formCloseQuery(bool& canClose) override;

private:
    void buildPages();
    void buildImportPages();
    void importPagesToEng();
    void importStatement(vt::capture::StatementLayout layout);
    void copyRecurring(vt::capture::BatchPage page);
    // Asks for a file with `dialog` (made on first use); the working folder is put back afterwards.
    std::optional<QString> chooseFile(QFileDialog*& dialog, const char* name, bool saving);
    QWidget* buildBatchPage(QWidget* page, vt::DBGrid* grid, vt::DBNavigator* nav, QWidget* commands);
    void bindDatasets();
    void removeOptionalColumns();
    void fillRekList();
    void takeRemembered(vt::Dataset& ds);
    void lineBeforePost(vt::Dataset& ds);
    void lineAfterPost(vt::Dataset& ds, vt::Dataset& stored);
    void refreshLines(vt::Dataset& saved, bool marksWritten);
    void lineNewRecord(vt::Dataset& ds);
    void recurringBeforePost(vt::Dataset& ds);
    void calcExclusive(vt::Dataset& ds);
    void updateTotal(vt::Dataset& page, vt::Dataset& stored, QLabel* label);
    void sortBy(vt::Dataset& ds, QAction* chosen, const std::string& order);
    void clearPage(vt::Dataset& ds, const QString& question, bool needsCashBook);
    void postPage(vt::capture::BatchPage page);
    void printPage(vt::capture::BatchPage page);
    bool refuseWithoutCashBook();
    std::vector<vt::capture::BatchLine> linesInGridOrder(vt::Dataset& ds) const;
    void setCommandsEnabled(bool on);
    // Writes what a lookup accepted into the grid's current line and saves it.
    void storeLookup(vt::Dataset& ds, const std::vector<std::pair<std::string, vt::Value>>& values);

    std::filesystem::path yearFolder_;
    Remembered remembered_;
    bool hasCashBook_ = false;
    bool posting_ = false;
    bool spreading_ = false;
    // How the bank file page's file was written, so that it is saved back the same way.
    struct TextFileForm {
        bool byteOrderMark = false;
        bool crlf = false;
        bool latin1 = false;
    };
    TextFileForm memoForm_;
};

extern TBondelForm* BondelForm;
