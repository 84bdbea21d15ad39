#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "Connection.h"
#include "Dataset.h"
#include "Report.h"
#include "TestSupport.h"

namespace vt::test {

// One account of the code-list table the report tests print.
struct AccountRow {
    std::string number;  // "100/010"
    std::string name;
    std::string debit;  // as SQL literal: "1234.5", "NULL"
};

// A year database holding a Kodelys table of `rows` and a one-row Firma table, with datasets open on
// both ("Table1" on Kodelys in account order, "Firma" on Firma).
class CodeListDb {
public:
    explicit CodeListDb(const std::vector<AccountRow>& rows, const std::string& company = "Velkor Test Trading");
    // `count` accounts "100/000", "100/010", ... named "Account 1", "Account 2", ...; account i (1-based)
    // has the debit i * 10.25.
    static std::vector<AccountRow> numberedAccounts(int count);

    TempDir dir;
    Connection conn;
    Dataset accounts{"Table1", "Kodelys"};
    Dataset firma{"Firma", "Firma"};
};

// The code-list report over `db`: a title with the company name and "Account Code List", a page
// header with the captions "GBRek", "Rekening", "KvRek", "Debiet" and "Krediet", one 5 mm row per account
// (objects "Number", "Name" wrapping and growing, "CashFlow", "Amount" and "Credit" grouped money, blank
// when zero), a summary "Total:"
// with the sum of the debits, and a page footer "Printed: [Date], [Time]" and "Page [Page] of [TotalPages]".
std::unique_ptr<report::Report> codeListReport(CodeListDb& db);

// The text of a PDF as `pdftotext -layout` reads it, one entry per page.
QStringList pdfPages(const QString& pdfFile);
// The number of pages in a PDF as pdfinfo sees it.
int pdfPageCount(const QString& pdfFile);

// How many times `needle` occurs in `hay`.
int occurrences(const QString& hay, const QString& needle);

}  // namespace vt::test
