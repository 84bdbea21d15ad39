#pragma once
#include <QString>
#include <functional>
#include <memory>

#include "BTWunit.h"
#include "Dataset.h"
#include "DetailedLedger.h"
#include "Forms.h"
#include "StatementReports.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QToolButton;
class QWidget;

namespace vt {
class DBGrid;
class DBNavigator;
class DataSource;
}  // namespace vt

// While set, deleting a leg through the ledger window's legs dataset honours the legs-grid lock and
// asks before its detail rows go; batch operations clear it while they delete.
extern bool DetailDeleteChecks;

// A small up-down control beside the detail-height box: steps the number in the box.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent, QLineEdit* associate, const QString& name);
    int position() const { return position_; }
    void setPosition(int p);
    void setMaximum(int m) { maximum_ = m; }
    int maximum() const { return maximum_; }
    void setIncrement(int i) { increment_ = i; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

private:
    QLineEdit* associate_;
    QToolButton* up_;
    QToolButton* down_;
    int position_ = 0;
    int maximum_ = 100;
    int increment_ = 1;
};

// The general ledger: the accounts of the open year with their balances and budgets, the legs of the
// current account below them, and the balance engine's commands. Lives for the whole run; its datasets
// are also the account and leg views of the ledger reports.
class TGrootbForm : public vt::Form {
    Q_OBJECT
public:
    explicit TGrootbForm(QWidget* owner = nullptr);
    ~TGrootbForm() override;

    // Datasets.
    vt::Dataset* Table1 = nullptr;       // Kodelys, the accounts grid
    vt::Dataset* Table2 = nullptr;       // the legs of Table1's account
    vt::Dataset* Table3 = nullptr;       // KredDet, the detail rows of Table2's leg
    vt::Dataset* TransTable = nullptr;   // every leg, in account order
    vt::Dataset* HTable = nullptr;       // the engine's and the reports' account view
    vt::Dataset* STable = nullptr;       // the legs of HTable's account: the leg view
    vt::Dataset* KTable = nullptr;       // KVloei
    vt::Dataset* FaktuurTable = nullptr; // Gfaktuur2018, the posted documents
    vt::Dataset* FirmaTable = nullptr;   // Firma

    vt::DataSource* DataSource1 = nullptr;
    vt::DataSource* DataSource2 = nullptr;
    vt::DataSource* TransSource = nullptr;
    vt::DataSource* HSource = nullptr;
    vt::DataSource* SSource = nullptr;

    // Switches STable's inclusive amounts on (the VAT detail reports).
    bool CalckField2 = false;

    // The one-row heading records of the statements: the income statement and the balance sheet share
    // CDS_InkomsStaat, the trial balance has CDS_ProefBalans (its credit total before its debit total).
    vt::ledger::HeadingRecord CDS_InkomsStaat{"CDS_InkomsStaat", "FRDS_Inkomstaat", {"Label7", "OpskrifLabel", "Label6"},
                                              {"TotDeb", "TotCred"}};
    vt::ledger::HeadingRecord CDS_ProefBalans{"CDS_ProefBalans", "FRDS_ProefBalans", {"Label7", "OpskrifLabel"},
                                              {"TotCred", "TotDep"}};
    // The detailed ledgers' heading records: the plain one exists only while its command runs, the
    // per-period one is open as long as the window and holds a row only during a run. The print option
    // record carries "Print zero accounts" into the printed ledgers while one runs.
    vt::ledger::HeadingRecord CDS_GBDetail = vt::ledger::detailedLedgerRecord(vt::ledger::DetailedLedger::Plain);
    vt::ledger::HeadingRecord CDS_GBPerDet = vt::ledger::detailedLedgerRecord(vt::ledger::DetailedLedger::PerPeriod);
    vt::ledger::HeadingRecord CDS_PrintOption{"CDS_PrintOption", "FRDS_PrintOption", {}, {}, {"PrintZero"}};

    // The VAT totals of the last summary, one entry per VAT code in code order; the VAT codes window
    // reads them (BTWForm->BTWList points here) only while a summary runs.
    std::vector<VatTypeTotals> BTWList;

    // Components.
    QMenuBar* MainMenu1 = nullptr;
    QLabel* Label1 = nullptr;  // company name
    QLabel* Label2 = nullptr;  // the open year
    QToolButton* SpeedButton1 = nullptr;  // "Calculate"
    QToolButton* SpeedButton2 = nullptr;  // "Jaarafsluit", never shown
    QToolButton* BitBtn1 = nullptr;       // "Exit"
    QProgressBar* Progress = nullptr;
    vt::DBNavigator* DBNavigator1 = nullptr;  // accounts
    vt::DBGrid* HGrid = nullptr;
    QWidget* HeightPanel = nullptr;
    QLineEdit* Edit1 = nullptr;
    TUpDown* UpDown1 = nullptr;
    QToolButton* SpeedButton6 = nullptr;  // "Save"
    QToolButton* SpeedButton7 = nullptr;  // "Cancel"
    QWidget* LegsPanel = nullptr;
    vt::DBNavigator* DBNavigator2 = nullptr;  // legs
    QToolButton* DetailButton = nullptr;
    QToolButton* SpeedButton3 = nullptr;  // "Open Invoice"
    QToolButton* SpeedButton4 = nullptr;  // "Add InvoiceLocation"
    QToolButton* SpeedButton5 = nullptr;  // "Clear InvoiceLocation"
    vt::DBGrid* Grid = nullptr;

    // Menu commands, named after their handlers.
    QAction* GedetaileerdeGrootboek1 = nullptr;
    QAction* GedetaileerdeGrootboekPerPeriode1 = nullptr;
    QAction* Inkomstestaat1 = nullptr;
    QAction* Balansstaat1 = nullptr;
    QAction* Proefbalans1 = nullptr;
    QAction* BTWOpsomming1 = nullptr;
    QAction* BTWDetailVerslag1 = nullptr;
    QAction* Opsomming1 = nullptr;
    QAction* OpsommingperPeriode1 = nullptr;
    QAction* Detail1 = nullptr;
    QAction* DetailperPeriode1 = nullptr;
    QAction* Kontantvloeibegroting1 = nullptr;
    QAction* Oudit1 = nullptr;
    QAction* Export1 = nullptr;
    QAction* ExportDetail1 = nullptr;
    QAction* DetailedLedger1 = nullptr;
    QAction* DetailedLedgerperPeriod1 = nullptr;
    QAction* IncomeStatement1 = nullptr;
    QAction* BalanceSheet1 = nullptr;
    QAction* rialbalance1 = nullptr;
    QAction* VATSummary1 = nullptr;
    QAction* VATDetailReport1 = nullptr;
    QAction* Summary1 = nullptr;
    QAction* SummaryperPeriod1 = nullptr;
    QAction* Detail2 = nullptr;
    QAction* DetailperPeriod1 = nullptr;
    QAction* CashFlowBudget1 = nullptr;
    QAction* Redigeer1 = nullptr;
    QAction* ImportInvoices1 = nullptr;
    QAction* Konsolideer1 = nullptr;
    QAction* BerekenPeriodes1 = nullptr;
    QAction* Verwyderalletransaksies1 = nullptr;
    QAction* VerwyderPeriode131 = nullptr;
    QAction* VerwydertotPeriode121 = nullptr;
    QAction* Rekening1 = nullptr;
    QAction* Transaksie1 = nullptr;
    QAction* DetailHeight1 = nullptr;

    // The accounts grid's pop-up menu: the service commands, enabled by the service code for the run.
    QMenu* PopupMenu1 = nullptr;
    QAction* Verskuif1 = nullptr;
    QAction* Verskuif2 = nullptr;
    QAction* RedigeerKodelys1 = nullptr;
    QAction* Submenus = nullptr;

    // The maintenance commands, the service commands and the CSV exports.
    void Konsolideer1Click();
    void BerekenPeriodes1Click();
    void VerwyderPeriode131Click();
    void VerwydertotPeriode121Click();
    void SubmenusClick();
    void Verskuif1Click();
    void Verskuif2Click();
    void RedigeerKodelys1Click();
    void Export1Click();
    void ExportDetail1Click();

    // The balance engine on the window's account and leg views. SpeedButton1Click raises EProefbalFout.
    void SpeedButton1Click();
    void BerekenTotale();
    void SpeedButton2Click();

    // The financial statements: to the print preview, and to a sheet.
    void Inkomstestaat1Click();
    void Balansstaat1Click();
    void Proefbalans1Click();
    void IncomeStatement1Click();
    void BalanceSheet1Click();
    void rialbalance1Click();

    // The VAT summary and detail: to the print preview, and to a sheet.
    void BTWOpsomming1Click();
    void VATSummary1Click();
    void BTWDetailVerslag1Click();
    void VATDetailReport1Click();

    // The detailed ledgers, plain and per period: to the print preview, and to a sheet.
    void GedetaileerdeGrootboek1Click();
    void GedetaileerdeGrootboekPerPeriode1Click();
    void DetailedLedger1Click();
    void DetailedLedgerperPeriod1Click();

    // The ledger search, the audit window and the delete-all warning, each in a window of its own.
    void Transaksie1Click();
    void Oudit1Click();
    void Verwyderalletransaksies1Click();

    void BitBtn1Click();
    void Redigeer1Click();
    void DetailHeight1Click();
    void Edit1Change();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void DetailButtonClick();
    void DataSource2DataChange();

    void Table1CalcFields(vt::Dataset& ds);
    void STableCalcFields(vt::Dataset& ds);
    void Table2BeforeDelete(vt::Dataset& ds);
    void Table3BeforeDelete(vt::Dataset& ds);

    bool legsGridLocked() const { return gridLocked_; }
    // Whether a long command (the load, "Calculate", a report) is running: the window's commands are
    // disabled meanwhile, a second command does nothing and the window will not close.
    bool busy() const { return engineBusy_; }
    // Runs `work` as a long command: the commands disabled, the event loop turning at its pulses.
    void whileBusy(const std::function<void()>& work);
    // The `Tipe` of the posted document of the current leg's invoice number; -1 when there is none.
    int documentTipe() const { return documentTipe_; }

    // The document history windows come with invoicing; once they register here, "Detail" opens them
    // (the document number and its `Tipe`).
    static std::function<void(const QString& faktuurNo, int tipe)> openDocumentHistory;

    // The invoice import comes with invoicing; once it registers here, "&Import Invoices" runs its wizard
    // (true when an import ran).
    static std::function<bool()> importInvoices;
    void ImportInvoices1Click();

    // The cash-flow reports come with the cash-flow subsystem; once they register here, their menu
    // commands run them, each told by its menu item's name ("Opsomming1", "Summary1", ...).
    static std::function<void(TGrootbForm& window, const QString& command)> cashFlowReport;
    void runCashFlowCommand(const QString& command);
    void Opsomming1Click();
    void Summary1Click();
    void OpsommingperPeriode1Click();
    void SummaryperPeriod1Click();
    void Detail1Click();
    void Detail2Click();
    void DetailperPeriode1Click();
    void DetailperPeriod1Click();
    void Kontantvloeibegroting1Click();
    void CashFlowBudget1Click();

protected:
    void formCreate() override;
    void formShow() override;
    void formClose(vt::CloseAction& action) override;
    void formCloseQuery(bool& canClose) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildDatasets();
    void buildWindow();
    void buildMenus();
    void lockLegsGrid();
    void applyLegsLock();
    void setLegsPaneHeight(int h);
    int storedDetailSize() const;
    QString supportPhones() const;
    vt::Connection* engineConnection() const;
    void refreshAfterEngine();
    void recalculateViews();
    std::string yearName() const;
    void runStatement(vt::ledger::Statement statement, bool toSheet);
    // The maintenance commands' wiring and their common steps.
    void buildMaintenance();
    bool ledgerRewriteAllowed();
    void refreshAfterMaintenance();
    void openVatCodes();
    void runVatReport(bool summary, bool toSheet);
    void runDetailedLedger(vt::ledger::DetailedLedger kind, bool toSheet);

    std::unique_ptr<vt::Dataset> datasets_[9];
    bool gridLocked_ = true;
    bool engineBusy_ = false;
    int documentTipe_ = -1;
    int legsPaneHeight_ = 300;
};

extern TGrootbForm* GrootbForm;
