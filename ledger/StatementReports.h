#pragma once
#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Money.h"
#include "Report.h"
#include "Workbook.h"

namespace vt {
class Dataset;
}

namespace vt::ledger {

// The three financial statements of the ledger window. Each comes to the print preview and to a sheet.
enum class Statement { IncomeStatement, BalanceSheet, TrialBalance };

// What sets one statement apart from the others.
struct StatementKind {
    Statement statement;
    const char* accountFilter;            // on the account view; "" lists every account
    const char* profitClause;             // appended to the report filter of the leg view
    std::vector<std::string> profitAccounts;  // added to the totals and printed bold beside the head accounts
    const char* companyOpening;           // between the company name and the year in the printed heading
    const char* title;                    // the printed title
    const char* layoutName;               // the printed layout, also the PDF's default name
    const char* sheetName;
    const char* sheetTitle;               // between the company heading and the period heading of the sheet
};
const StatementKind& statementKind(Statement s);

// A head account ends in "000"; its balance already holds its sub-accounts'.
bool isHeadAccount(const std::string& account);
// The accounts a statement adds to its totals and prints bold: head accounts and its profit accounts.
// Sub-accounts never count: their amounts are in their head account already.
bool addsToTotals(Statement s, const std::string& account);

struct StatementTotals {
    Money debit, credit;
};
// Walks the account view first to last and adds the accounts that count (an empty amount counts 0).
StatementTotals statementTotals(Statement s, Dataset& accounts);

// The one-row, in-memory heading record that carries headings and totals into a statement's layout.
// Opening it while it is open is refused as for any open dataset, so a command that failed half-way must
// have closed it (the commands do, however they end).
class HeadingRecord {
public:
    HeadingRecord(std::string name, std::string reportName, std::vector<std::string> textFields,
                  std::vector<std::string> moneyFields, std::vector<std::string> booleanFields = {});

    const std::string& name() const { return name_; }
    // The name the layouts know the record by.
    const std::string& reportName() const { return reportName_; }

    void open();  // throws std::logic_error when already open
    void close(); // also drops the row
    bool active() const { return active_; }
    bool hasRow() const { return hasRow_; }
    // Puts the record into editing; an empty record gets its one row.
    void edit();
    void post() {}
    void deleteRow();

    // Texts are cut to the field's 100 characters.
    void setText(const std::string& field, const QString& text);
    void setMoney(const std::string& field, Money amount);
    void setBoolean(const std::string& field, bool on);
    QString text(const std::string& field) const;
    Money money(const std::string& field) const;
    bool boolean(const std::string& field) const;  // false until set
    const std::vector<std::string>& textFields() const { return textNames_; }
    const std::vector<std::string>& moneyFields() const { return moneyNames_; }
    const std::vector<std::string>& booleanFields() const { return booleanNames_; }

    // Makes every field known to `report` as "[<report name>.<field>]".
    void addTo(report::Report& report) const;

    static constexpr int kTextWidth = 100;

private:
    int textIndex(const std::string& field) const;
    int moneyIndex(const std::string& field) const;
    int booleanIndex(const std::string& field) const;
    void requireRow(const std::string& field) const;

    std::string name_, reportName_;
    std::vector<std::string> textNames_, moneyNames_, booleanNames_;
    std::vector<QString> texts_;
    std::vector<Money> amounts_;
    std::vector<char> booleans_;
    bool active_ = false;
    bool hasRow_ = false;
};

// The choices of the report options dialog that the statements read.
struct StatementOptions {
    bool periods = false;
    bool dates = false;
    QString beginPeriod, endPeriod;  // the chosen entries of the period lists, as they read
    QDate beginDate, endDate;
};

// The printed period heading: "for period 1 - 2024/03/01 to 12 - 2025/02/28", with " and from ... to ..."
// when periods and dates are both chosen. Built from the lists whether or not periods are chosen.
QString screenPeriodHeading(const StatementOptions& o);
// The sheet's period heading: "for period 1  to 12" from the first two characters of each entry, or
// "for all dates" for the income statement and balance sheet when no periods are chosen.
QString sheetPeriodHeading(Statement s, const StatementOptions& o);
// "Naam(  Year )", with the opening the statement uses.
QString companyHeadingLine(const QString& companyName, const QString& opening, const QString& yearName);

// The printed statement over the account view (its visible rows in order), headed and totalled from the
// heading record.
std::unique_ptr<report::Report> makeStatementReport(Statement s, Dataset& accounts, const HeadingRecord& heading);

// The statement's sheet: title, headings, one row per account of the view and the totals row, whose
// formulas add the rows that the printed statement adds and carry the same totals as their value.
// `rowWritten` runs after each account row.
Workbook makeStatementSheet(Statement s, Dataset& accounts, const QString& title,
                            const std::function<void()>& rowWritten = {});

// The totals formula of one column over the given sheet rows: "=SUM(C4,C9:C11)"; long lists are split into
// several SUMs joined by "+", as a spreadsheet takes at most 255 arguments to one function.
std::string sumFormula(const std::string& column, const std::vector<int>& rows);

}  // namespace vt::ledger
