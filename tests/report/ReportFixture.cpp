/*
 * Builds a small year database and a report over it, then reads exported PDFs back as text so that
 * tests can compare what was printed. CodeListDb creates the tables, fills them and opens the
 * datasets; codeListReport then binds its bands to those open datasets. The PDF readers work on a
 * finished file and go through one helper that runs pdftotext and pdfinfo, so both tools must be
 * installed where QProcess finds them.
 */
#include "ReportFixture.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <cstdio>

#include "PreparedReport.h"
#include "Schema.h"

namespace vt::test {

namespace {

// Makes a quoted SQL literal by doubling each single quote inside the text: O'Neil becomes
// 'O''Neil'. Without that the quote would end the literal early.
std::string sqlText(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// Returns the program's standard output, or a null string after recording a test failure. The
// failure is non-fatal, so the caller goes on and has to cope with empty text.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // A program that could not be started lands here too, because waitForFinished then returns
    // false. The exit status and code mean something only once the wait has succeeded, hence the
    // order.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed on " << args.join(' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// The members' declaration order matters on the way out: the datasets go first, then the
// connection, and last the folder with the database file in it.
CodeListDb::CodeListDb(const std::vector<AccountRow>& rows, const std::string& company) {
    conn.open((dir / "VelkorTellixDataFile.db").string(), true);
    // The lookup result is dereferenced unchecked, so both table names have to exist in the
    // schema.
    conn.execute(createTableSql(*findYearTable("Kodelys")));
    conn.execute(createTableSql(*findYearTable("Firma")));
    {
        Transaction t(conn);
        // The debit goes in unquoted, which is what lets "NULL" arrive as a real NULL. KvRek and
        // Krediet are not set and keep the column's default.
        for (const AccountRow& r : rows)
            conn.execute("INSERT INTO Kodelys (GBRek, Rekening, Debiet) VALUES (" + sqlText(r.number) + ", " +
                         sqlText(r.name) + ", " + r.debit + ")");
        conn.execute("INSERT INTO Firma (Naam) VALUES (" + sqlText(company) + ")");
        t.commit();
    }
    accounts.setConnection(&conn);
    accounts.setIndexFieldNames("GBRek");
    accounts.open();
    firma.setConnection(&conn);
    firma.open();
}

std::vector<AccountRow> CodeListDb::numberedAccounts(int count) {
    std::vector<AccountRow> rows;
    for (int i = 1; i <= count; ++i) {
        char number[16];
        // Ten accounts share each first part: i = 10 gives 100/090, i = 11 gives 110/000. Up to i
        // = 900 (990/090) the numbers sort as text in the order of i; after that the first part
        // has four digits.
        std::snprintf(number, sizeof number, "%03d/%03d", 100 + (i - 1) / 10 * 10, (i - 1) % 10 * 10);
        char debit[32];
        // Whole hundredths keep the amount exact: i = 3 gives 3075, printed as 30.75.
        std::snprintf(debit, sizeof debit, "%d.%02d", i * 1025 / 100, i * 1025 % 100);
        rows.push_back({number, "Account " + std::to_string(i), debit});
    }
    return rows;
}

std::unique_ptr<report::Report> codeListReport(CodeListDb& db) {
    using namespace report;
    auto r = std::make_unique<Report>(QStringLiteral("Code List"));
    r->setTitle(QStringLiteral("Account Code List"));
    r->setDataset(db.accounts);
    r->addDataset(QStringLiteral("Firma"), db.firma);

    Band& title = r->addBand(BandKind::ReportTitle, 20);
    title.addText({0, 0, 190, 8}).field(QStringLiteral("Firma.Naam")).size(14).bold().center();
    title.addText({0, 9, 190, 7}, QStringLiteral("Account Code List")).size(12).bold().center();

    // The captions use the same left edges and widths as the data cells below (25 + 60 + 25 + 40 +
    // 40 = 190), so a column has to be changed in both bands.
    Band& header = r->addBand(BandKind::PageHeader, 8);
    const QColor shade(0xe4, 0xe4, 0xe4);
    header.addText({0, 1, 25, 6}, QStringLiteral("GBRek")).bold().center().frame().fill(shade);
    header.addText({25, 1, 60, 6}, QStringLiteral("Rekening")).bold().frame().fill(shade);
    header.addText({85, 1, 25, 6}, QStringLiteral("KvRek")).bold().center().frame().fill(shade);
    header.addText({110, 1, 40, 6}, QStringLiteral("Debiet")).bold().right().frame().fill(shade);
    header.addText({150, 1, 40, 6}, QStringLiteral("Krediet")).bold().right().frame().fill(shade);

    const MoneyFormat amounts{.decimals = 2, .grouped = true, .blankWhenZero = true};
    Band& data = r->addBand(BandKind::MasterData, 5);
    data.addText({0, 0, 25, 5}).name(QStringLiteral("Number")).field(QStringLiteral("GBRek")).center();
    data.addText({25, 0, 60, 5}).name(QStringLiteral("Name")).field(QStringLiteral("Rekening")).wrap().grow();
    data.addText({85, 0, 25, 5}).name(QStringLiteral("CashFlow")).field(QStringLiteral("KvRek")).center();
    data.addText({110, 0, 40, 5}).name(QStringLiteral("Amount")).field(QStringLiteral("Debiet")).right().money(amounts);
    data.addText({150, 0, 40, 5}).name(QStringLiteral("Credit")).field(QStringLiteral("Krediet")).right().money(amounts);
    data.addHLine(5, 0, 190, 0.1).color = QColor(0xb0, 0xb0, 0xb0);

    Band& summary = r->addBand(BandKind::Summary, 8);
    // The rule spans both money columns, 110 to 190, although only Debiet is summed.
    summary.addHLine(0.5, 110, 190, 0.3);
    summary.addText({70, 1, 40, 6}, QStringLiteral("Total:")).bold().right();
    summary.addText({110, 1, 40, 6}).name(QStringLiteral("Total")).sum(QStringLiteral("Debiet")).bold().right()
        .money({.decimals = 2, .grouped = true});

    Band& footer = r->addBand(BandKind::PageFooter, 8);
    footer.addHLine(1, 0, 190, 0.2);
    footer.addText({0, 2, 95, 5}, QStringLiteral("Printed: [Date], [Time]")).size(8);
    footer.addText({95, 2, 95, 5}, QStringLiteral("Page [Page] of [TotalPages]")).size(8).right();
    return r;
}

QStringList pdfPages(const QString& pdfFile) {
    QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfFile, QStringLiteral("-")});
    // "A\fB\f" splits into "A", "B" and an empty entry. Just that one entry is dropped, so a blank
    // last page still counts; when pdftotext fails the list ends up empty.
    QStringList pages = text.split(QLatin1Char('\f'));
    // pdftotext ends the last page with a form feed too.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

int pdfPageCount(const QString& pdfFile) {
    const QString info = run(QStringLiteral("pdfinfo"), {pdfFile});
    // The multiline option lets ^ match at the start of the Pages line in the middle of the
    // output. Without a match the result is -1, which no real page count can equal.
    const auto m = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
                       .match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// QString::count includes overlapping matches: "aa" occurs twice in "aaa".
int occurrences(const QString& hay, const QString& needle) { return static_cast<int>(hay.count(needle)); }

}  // namespace vt::test
