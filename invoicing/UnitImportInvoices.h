#pragma once
#include <QString>

#include "Forms.h"
#include "InvoiceImport.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// The wizard that imports another year's posted documents of one calendar year into the open year.
class TFormImportInvoices : public vt::Form {
    Q_OBJECT
public:
    explicit TFormImportInvoices(QWidget* owner = nullptr);
    ~TFormImportInvoices() override;

    QStackedWidget* Notebook1 = nullptr;  // pages "SelectYear" and "FillInfo"
    QListWidget* ListBox1 = nullptr;
    QLineEdit* Edit1 = nullptr;  // the year, four digits
    QLineEdit* Edit2 = nullptr;  // the invoice prefix
    QLineEdit* Edit3 = nullptr;  // the credit-note prefix
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;  // "Cancel"
    QPushButton* SpeedButton2 = nullptr;  // "Next" / "Import"
    QPushButton* SpeedButton3 = nullptr;  // "Back"

    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void ImportYearInvoices();

    // Whether an import ran to its end (its rows committed).
    bool importRan() const { return imported_; }
    const vt::invoicing::InvoiceImportReport& report() const { return report_; }
    QString currentPage() const;

protected:
    void formCloseQuery(bool& canClose) override;

private:
    void buildWindow();
    void FormCreate();

    bool running_ = false;
    bool imported_ = false;
    vt::invoicing::InvoiceImportReport report_;
};

extern TFormImportInvoices* FormImportInvoices;

namespace vt::invoicing {
// Creates the wizard into FormImportInvoices, shows it modally and frees it; true when an import ran.
bool runInvoiceImport();
}  // namespace vt::invoicing
