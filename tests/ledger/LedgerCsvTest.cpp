/*
 * Checks the ledger window's two CSV exports, trial balance and transaction detail, down to the
 * bytes on disk. The fixture fills a year with awkward names and texts, runs the window modally,
 * triggers exports and records the paths given to the open-document handler. The two full exports
 * are compared as raw text and again through Python's csv module, an independent reader. The
 * failure tests use a head-account error, read-only targets and a write cut short; a failed export
 * must leave an earlier file as it was and open nothing.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <QAction>
#include <QLocale>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QStringList>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "DataControls.h"
#include "DataUnit.h"
#include "Desktop.h"
#include "GrootbUnit.h"
#include "LedgerCsv.h"
#include "LedgerEngine.h"
#include "LedgerYearFixture.h"
#include "ModalDriver.h"
#include "OpsiesF.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;
using Fields = std::vector<std::vector<std::string>>;

namespace {

// The UTF-8 byte order mark is expected once, at the very start of a file. The raw comparisons
// include it, while readByPython drops it through the utf-8-sig encoding.
const std::string kBom = "\xEF\xBB\xBF";
// The literal is split because a hex escape takes every hex digit that follows: without the break,
// the c after \xAF and the d after \xB6 would be read as part of the escape.
const char* const kLongName = "Rekening vir \xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9-\xC3\x8Blektrisiteit en W\xC3\xA4t\xC3\xA9r";
// The first 20 characters of kLongName: 13 for "Rekening vir " and 7 accented or plain letters.
// They fill 24 bytes, so a cut made by bytes would give a different result and could split a
// letter.
const char* const kLongNameCut = "Rekening vir \xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9";

// Binary mode keeps CR and LF as they are on disk. A file that can't be opened gives an empty
// string, not an error.
std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file as Python's csv module reads it with the encoding "utf-8-sig".
Fields readByPython(const fs::path& p) {
    // Python joins fields with 0x1f and rows with 0x1e, bytes the test texts don't use, so commas,
    // quotes and line breaks inside a field come through unharmed. The empty newline argument
    // stops Python from turning a CRLF inside a quoted field into LF.
    const std::string cmd =
        "python3 -c 'import csv,sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8-sig\")))\n"
        "sys.stdout.write(\"\\x1e\".join(\"\\x1f\".join(r) for r in rows))' '" +
        p.string() + "'";
    std::FILE* pipe = ::popen(cmd.c_str(), "r");
    // This expectation doesn't end the function, so the read loop and the close below test the
    // pipe again.
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    size_t n;
    while (pipe && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    if (pipe) {
        // A non-zero status means that Python failed to start, to decode the file or to parse it;
        // without this check the test would show just a puzzling difference in fields.
        EXPECT_EQ(::pclose(pipe), 0);
    }
    Fields rows;
    std::vector<std::string> row;
    std::string field;
    // A row separator also ends the field before it, so both bytes push the field and 0x1e pushes
    // the row as well.
    for (char c : out) {
        if (c == '\x1f' || c == '\x1e') {
            row.push_back(field);
            field.clear();
            if (c == '\x1e') {
                rows.push_back(row);
                row.clear();
            }
        } else {
            field += c;
        }
    }
    // The join puts no separator after the last field or row, so both are still pending when the
    // loop ends. Empty output therefore comes back as one row with one empty field.
    row.push_back(field);
    rows.push_back(row);
    return rows;
}

// The ledger window on a small year whose texts hold what a CSV file must carry whole.
class CsvExport : public test::LedgerYearTest {
protected:
    void SetUp() override {
        LedgerYearTest::SetUp();
        setOpenDocumentHandler([this](const QString& path) { opened << path; });
    }
    void TearDown() override {
        // The handler holds this fixture's pointer, so it is removed before the fixture goes away.
        setOpenDocumentHandler(nullptr);
        LedgerYearTest::TearDown();
    }

    void chartAccount(const std::string& no, const std::string& name) {
        sqlite3_stmt* st = db().prepare("INSERT INTO Kodelys (GBRek, Rekening) VALUES (?, ?)");
        sqlite3_bind_text(st, 1, no.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        // A failed ASSERT returns from this helper alone; the calling test carries on and is
        // reported as failed.
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_reset(st);
    }
    // A leg; an empty text, amount, period or date is stored as NULL. Amounts are SQL literals.
    void leg(const std::string& acc, std::optional<int> period, const std::string& date, const std::string& ref,
             const std::string& invoice, const std::string& text, const std::string& debit, const std::string& credit) {
        sqlite3_stmt* st = db().prepare(
            "INSERT INTO Transaksies (GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, Debiet, Krediet) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        // The index is the position of the placeholder in the INSERT. SQLITE_TRANSIENT makes
        // SQLite copy the text, so the caller's temporary strings may die after the call.
        auto text_ = [&](int i, const std::string& v) {
            if (v.empty()) sqlite3_bind_null(st, i);
            else sqlite3_bind_text(st, i, v.c_str(), -1, SQLITE_TRANSIENT);
        };
        // An amount without a point is bound as an integer and one with a point as a double, so
        // the exports meet both: "10" goes in as 10 and "1500.5" as a real. "0" is a stored zero,
        // distinct from the NULL of an empty text.
        auto amount = [&](int i, const std::string& v) {
            if (v.empty()) sqlite3_bind_null(st, i);
            else if (v.find('.') == std::string::npos) sqlite3_bind_int64(st, i, std::stoll(v));
            else sqlite3_bind_double(st, i, std::stod(v));
        };
        text_(1, acc);
        if (period) sqlite3_bind_int(st, 2, *period);
        else sqlite3_bind_null(st, 2);
        text_(3, date);
        text_(4, ref);
        text_(5, invoice);
        text_(6, text);
        amount(7, debit);
        amount(8, credit);
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_reset(st);
    }

    // Accounts whose names a spreadsheet would misread, and legs with every kind of awkward text.
    void awkwardYear() {
        chartAccount("100/000", "Bank, \"main\"");
        chartAccount("200/000", "=SUM(A1)");
        chartAccount("300/000", kLongName);
        chartAccount("400/000", "+Plus");
        chartAccount("700/000", "-Minus");
        chartAccount("700/001", "@Sub");
        chartAccount("700/002", "Line1\nLine2");
        leg("100/000", 1, "2024-03-05", "=cmd|' /C calc'!A0", "INV,1", "He said \"hi\"", "1500.5", "");
        leg("200/000", 2, "2024-04-01", "", "", "-minus", "10", "");
        // This leg has neither period nor date and is inserted after the one of period 2, yet the
        // detail export is expected to list it first within 200/000.
        leg("200/000", std::nullopt, "", "+27 12", "@x", "Line1\r\nLine2", "0", "160");
        // The later date goes in first, so the expected file shows that the legs of one period are
        // sorted by date and not by insertion.
        leg("300/000", 12, "2025-02-28", "", "", kLongName, "", "1234.5678");
        leg("300/000", 12, "2025-02-27", "R1", "F1", "Refund", "-150", "");
        leg("700/001", 3, "2024-05-01", "", "", "Sub one", "50", "");
        leg("700/002", 3, "2024-05-02", "", "", "Sub two", "", "50");
        // A leg on an account the chart does not hold is not exported.
        leg("999/999", 3, "2024-05-02", "", "", "Lost", "1", "");
    }

    // The steps run while the window is open, and the click on BitBtn1 follows them in the same
    // callback. Tests that compare files do so after this returns.
    void withWindow(const std::function<void()>& steps) {
        test::runModal(*GrootbForm, [&] {
            steps();
            GrootbForm->BitBtn1->click();
        });
    }
    fs::path trialFile() const { return yearDir / "Proefbalans.csv"; }
    fs::path detailFile() const { return yearDir / "Detail.csv"; }
    // Filled by the handler set in SetUp, one entry for each path the exports ask to have opened.
    // An empty list shows that a failed export asked for nothing.
    QStringList opened;
};

// A comma, quote, CR or LF puts the field in quotes and doubles the quotes inside it. A leading =,
// +, - or @ gets an apostrophe in front so that a spreadsheet takes it as text. Both can apply:
// =a,b becomes "'=a,b", with the apostrophe inside the quotes. The sign counts in first place
// alone, so a=b and a text with a leading space stay as they are.
TEST(CsvFields, QuotesWhatWouldSplitAFieldAndDisarmsFormulas) {
    struct Case {
        const char* text;
        const char* field;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"one\ntwo", "\"one\ntwo\""},
        {"one\rtwo", "\"one\rtwo\""},
        {"=1+2", "'=1+2"},
        {"+27", "'+27"},
        {"-5", "'-5"},
        {"@home", "'@home"},
        {"=a,b", "\"'=a,b\""},
        {"a=b", "a=b"},
        {" =x", " =x"},
    };
    for (const Case& c : cases) EXPECT_EQ(ledger::csvText(c.text), c.field) << c.text;
    // Amounts are exempt from the apostrophe: the number -150 is written bare, while the text -5
    // above becomes '-5.
    EXPECT_EQ(ledger::csvValue(Value(Money::fromWhole(-150))), "-150");
    EXPECT_EQ(ledger::csvValue(Value(*Money::parse("150.5"))), "150.5");
    EXPECT_EQ(ledger::csvValue(Value(*Money::parse("1234.5678"))), "1234.5678");
    // A zero amount is written as 0 and an empty value as nothing, so the two remain distinct in
    // the file.
    EXPECT_EQ(ledger::csvValue(Value(Money())), "0");
    EXPECT_EQ(ledger::csvValue(Value()), "");
    EXPECT_EQ(ledger::csvValue(Value(*Date::fromYmd(2024, 3, 5))), "2024/03/05");
    EXPECT_EQ(ledger::firstCharacters(kLongName, 20), kLongNameCut);
    EXPECT_EQ(ledger::firstCharacters("short", 20), "short");
}

TEST_F(CsvExport, DetailHoldsEveryLegOfTheChartByteForByte) {
    awkwardYear();
    withWindow([&] {
        // After the export the table stands on its last record, which the next line checks.
        GrootbForm->ExportDetail1->trigger();
        EXPECT_EQ(GrootbForm->Table1->recNo(), GrootbForm->Table1->recordCount());
    });
    // Records end in CRLF, and the CRLF inside the Line1/Line2 text is kept within its quotes. An
    // empty debit or credit leaves its comma in place, so every leg has eight fields.
    const std::string expected = kBom +
        "TRANSACTIONS\r\n"
        "Period,Date,LBAcc,Pay Ref,Invoice,Details,Debit,Credit\r\n"
        "1,2024/03/05,100/000,'=cmd|' /C calc'!A0,\"INV,1\",\"He said \"\"hi\"\"\",1500.5,\r\n"
        ",,200/000,'+27 12,'@x,\"Line1\r\nLine2\",0,160\r\n"
        "2,2024/04/01,200/000,,,'-minus,10,\r\n"
        "12,2025/02/27,300/000,R1,F1,Refund,-150,\r\n"
        "12,2025/02/28,300/000,,," + std::string(kLongName) + ",,1234.5678\r\n"
        "3,2024/05/01,700/001,,,Sub one,50,\r\n"
        "3,2024/05/02,700/002,,,Sub two,,50\r\n";
    EXPECT_EQ(fileText(detailFile()), expected);
    // The list must hold this one path, so a second request to open the file would fail here too.
    EXPECT_EQ(opened, QStringList{QString::fromStdString(detailFile().string())});
    const Fields fields{{"TRANSACTIONS"},
                        {"Period", "Date", "LBAcc", "Pay Ref", "Invoice", "Details", "Debit", "Credit"},
                        {"1", "2024/03/05", "100/000", "'=cmd|' /C calc'!A0", "INV,1", "He said \"hi\"", "1500.5", ""},
                        {"", "", "200/000", "'+27 12", "'@x", "Line1\r\nLine2", "0", "160"},
                        {"2", "2024/04/01", "200/000", "", "", "'-minus", "10", ""},
                        {"12", "2025/02/27", "300/000", "R1", "F1", "Refund", "-150", ""},
                        {"12", "2025/02/28", "300/000", "", "", kLongName, "", "1234.5678"},
                        {"3", "2024/05/01", "700/001", "", "", "Sub one", "50", ""},
                        {"3", "2024/05/02", "700/002", "", "", "Sub two", "", "50"}};
    EXPECT_EQ(readByPython(detailFile()), fields);
}

TEST_F(CsvExport, AmountsKeepTheirPointWhateverTheLocale) {
    chartAccount("100/000", "Bank");
    leg("100/000", 1, "2024-03-05", "", "", "Fees", "1234.5", "");
    // A default-constructed QLocale takes a copy of the current default, which is put back below
    // before the expectations run.
    const QLocale was;
    // German writes the decimal mark as a comma. An amount formatted that way would turn 1234.5
    // into 1234,5 and split it over two columns.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    withWindow([&] {
        GrootbForm->ExportDetail1->trigger();
        GrootbForm->Export1->trigger();
    });
    QLocale::setDefault(was);
    // The searched text starts with the preceding line end and closes with its own, so it matches
    // a whole record and not a part of one.
    EXPECT_NE(fileText(detailFile()).find("\r\n1,2024/03/05,100/000,,,Fees,1234.5,\r\n"), std::string::npos);
    EXPECT_NE(fileText(trialFile()).find("\r\n100/000,1234.5,,Bank\r\n"), std::string::npos);
}

TEST_F(CsvExport, TrialBalanceHoldsTheRecalculatedBalancesByteForByte) {
    awkwardYear();
    // Balances left by some earlier run: the export works them out afresh.
    db().execute("UPDATE Kodelys SET Debiet = 999 WHERE GBRek = '400/000'");
    withWindow([&] {
        GrootbForm->Export1->trigger();
        EXPECT_EQ(GrootbForm->Table1->recNo(), GrootbForm->Table1->recordCount());
    });
    // 300/000 nets 1234.5678 credit against the refund's debit of -150, which the recalculation turns into
    // a credit of 150; 700/000 takes its sub-accounts' equal sides as a credit of 0.
    const std::string expected = kBom +
        "TRIAL-BALANCE\r\n"
        "LBAcc,Debit,Credit,Account,\r\n"
        "100/000,1500.5,,\"Bank, \"\"main\"\"\"\r\n"
        "200/000,,150,'=SUM(A1)\r\n"
        "300/000,,1384.5678," + std::string(kLongNameCut) + "\r\n"
        "400/000,,,'+Plus\r\n"
        "700/000,,0,'-Minus\r\n"
        "700/001,50,,'@Sub\r\n"
        "700/002,,50,\"Line1\nLine2\"\r\n";
    EXPECT_EQ(fileText(trialFile()), expected);
    EXPECT_EQ(opened, QStringList{QString::fromStdString(trialFile().string())});
    // The column heading ends in a comma and so has a fifth, empty field, while the account rows
    // have four.
    const Fields fields{{"TRIAL-BALANCE"},
                        {"LBAcc", "Debit", "Credit", "Account", ""},
                        {"100/000", "1500.5", "", "Bank, \"main\""},
                        {"200/000", "", "150", "'=SUM(A1)"},
                        {"300/000", "", "1384.5678", kLongNameCut},
                        {"400/000", "", "", "'+Plus"},
                        {"700/000", "", "0", "'-Minus"},
                        {"700/001", "50", "", "'@Sub"},
                        {"700/002", "", "50", "Line1\nLine2"}};
    EXPECT_EQ(readByPython(trialFile()), fields);
}

TEST_F(CsvExport, TheTrialBalanceAfterAFilteredReportEqualsTheOneAfterCalculate) {
    awkwardYear();
    withWindow([&] {
        // This export, made after the calculation over the whole year, is the reference for the
        // second one.
        GrootbForm->SpeedButton1->click();
        GrootbForm->Export1->trigger();
    });
    const std::string afterCalculate = fileText(trialFile());
    test::ModalDriver driver;
    withWindow([&] {
        // The trial-balance report over periods 3 to 12 stores the balances of those periods alone.
        driver.expectWindow({"OpsiesForm", [](QWidget*) {
                                 OpsiesForm->PerCheck->click();
                                 OpsiesForm->BPerList->setCurrentIndex(3);
                                 test::click(OpsiesForm->Button1);
                             }});
        driver.expectWindow({"PreviewForm", [](QWidget* w) { w->close(); }});
        GrootbForm->Proefbalans1->trigger();
        // The one leg of 100/000 lies in period 1, outside the report, so an empty debit proves
        // that the narrowed balances were really stored. Without that, the next export would have
        // nothing to overcome.
        EXPECT_EQ(test::sqlValue(db().handle(), "SELECT COALESCE(Debiet, 'empty') FROM Kodelys WHERE GBRek = '100/000'"),
                  "empty");
        GrootbForm->Export1->trigger();
    });
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
    EXPECT_EQ(fileText(trialFile()), afterCalculate);
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(CsvExport, AHeadAccountErrorShowsTheEnginesMessageAndWritesNothing) {
    awkwardYear();
    // 700/000 has the sub-accounts 700/001 and 700/002, so a leg of its own makes the
    // recalculation refuse the year before the export writes a file.
    leg("700/000", 3, "2024-05-03", "", "", "Own leg", "5", "");
    test::ModalDriver driver;
    driver.expect({QString::fromStdString(ledger::headAccountMessage("700/000")), mrOk});
    withWindow([&] { GrootbForm->Export1->trigger(); });
    // Zero pending means that the expected message did appear; the next check rules out further
    // dialogs.
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
    EXPECT_FALSE(fs::exists(trialFile()));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(CsvExport, AReadOnlyEarlierFileIsKeptAndNothingIsOpened) {
    awkwardYear();
    for (const fs::path& f : {trialFile(), detailFile()}) {
        std::ofstream(f, std::ios::binary) << "earlier export\r\n";
        ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
    }
    test::ModalDriver driver;
    // One message is expected for each of the two exports triggered below.
    driver.expect({"Permission denied", mrOk});
    driver.expect({"Permission denied", mrOk});
    withWindow([&] {
        GrootbForm->Export1->trigger();
        GrootbForm->ExportDetail1->trigger();
    });
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
    for (const fs::path& f : {trialFile(), detailFile()}) EXPECT_EQ(fileText(f), "earlier export\r\n") << f;
    EXPECT_TRUE(opened.isEmpty());
    // No half-written file is left beside them.
    int files = 0;
    // The search finds .csv anywhere in the name, so a temporary file named after its target, with
    // a further ending, would be counted too.
    for (const auto& e : fs::directory_iterator(yearDir))
        if (e.path().filename().string().find(".csv") != std::string::npos) ++files;
    EXPECT_EQ(files, 2);
}

TEST_F(CsvExport, AWriteThatFailsPartWayKeepsTheEarlierFile) {
    awkwardYear();
    std::ofstream(detailFile(), std::ios::binary) << "earlier export\r\n";
    test::ModalDriver driver;
    driver.expect({"File too large", mrOk});
    // Files of this process may not grow past 300 bytes while the export runs: the disk is "full".
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, whose message is the "File too large" expected above.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = was;
    // The soft limit alone is lowered, so the process may raise it again afterwards. The complete
    // export is longer than 300 bytes, which makes the failure come in the middle of the data.
    small.rlim_cur = 300;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    withWindow([&] { GrootbForm->ExportDetail1->trigger(); });
    ::setrlimit(RLIMIT_FSIZE, &was);
    // The limit goes back first and the signal second; in the other order a larger write in
    // between could end the test run.
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(driver.pending(), 0);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
    EXPECT_EQ(fileText(detailFile()), "earlier export\r\n");
    EXPECT_TRUE(opened.isEmpty());
    // The trailing point in the pattern leaves out Detail.csv itself and catches a temporary file
    // with an added ending.
    for (const auto& e : fs::directory_iterator(yearDir))
        EXPECT_EQ(e.path().filename().string().find("Detail.csv."), std::string::npos) << e.path();
}

TEST_F(CsvExport, AnEarlierWritableFileIsReplacedWhole) {
    awkwardYear();
    // The old content is far longer than the new export, so writing over it in place without
    // shortening it would leave a tail of x.
    std::ofstream(detailFile(), std::ios::binary) << std::string(100000, 'x');
    withWindow([&] { GrootbForm->ExportDetail1->trigger(); });
    const std::string text = fileText(detailFile());
    // 17 bytes are the 3 of the byte order mark, the 12 letters of the title and the line end.
    EXPECT_EQ(text.substr(0, 17), kBom + "TRANSACTIONS\r\n");
    EXPECT_EQ(text.find("xxxx"), std::string::npos);
    EXPECT_EQ(opened.size(), 1);
}

}  // namespace
