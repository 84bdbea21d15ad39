// The cash-flow data file: every export read back by Python's struct module and its cp1252 codec, every
// import fed a file that Python built, so that neither direction is checked by our own reader alone.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "DataUnit.h"
#include "KvDataFile.h"
#include "LedgerYearFixture.h"

using namespace vt;
using namespace vt::cashflow;
namespace fs = std::filesystem;

namespace {

// Unlike a trimming reader, this keeps spaces at both ends of a line, so stray blanks in a name
// still fail a comparison. Python's error output is appended, so a traceback appears among the
// lines.
std::vector<std::string> runPython(const fs::path& script, const QStringList& args) {
    QProcess p;
    p.start("/usr/bin/python3", QStringList{QString::fromStdString(script.string())} + args);
    p.waitForFinished(30000);
    std::vector<std::string> out;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).split('\n'))
        if (!line.isEmpty()) out.push_back(line.toStdString());
    return out;
}

std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class KvDataFileTest : public vt::test::LedgerYearTest {
protected:
    void SetUp() override {
        LedgerYearTest::SetUp();
        // Starts with no codes and no details, so the record count and order in an exported file
        // come solely from what a test adds.
        exec("DELETE FROM KVRek; DELETE FROM KvDetail;");
        // The layout is little-endian: an 88-byte header (length byte and 50 name bytes, a spare
        // byte, three 32-bit integers from 52, three doubles from 64), then 168 bytes per record
        // (code in 8, name in 51, five spare bytes, thirteen doubles from 64). The last line
        // printed tells whether each spare byte, and each byte behind a short text, is zero.
        std::ofstream(reader()) << R"PY(
import struct, sys
b = open(sys.argv[1], "rb").read()
def short(at, cap):
    n = b[at]
    return b[at + 1:at + 1 + n].decode("cp1252"), at + 1 + n, at + 1 + cap
name, used, end = short(0, 50)
zero = [i for i in range(used, end)] + [51]
month, year, count = struct.unpack_from("<iii", b, 52)
ir, ip, bl = struct.unpack_from("<ddd", b, 64)
print("header|%s|%d|%d|%d|%r|%r|%r|%d" % (name, month, year, count, ir, ip, bl, len(b)))
for r in range(count):
    at = 88 + 168 * r
    code, u1, e1 = short(at, 7)
    nm, u2, e2 = short(at + 8, 50)
    zero += list(range(u1, e1)) + list(range(u2, e2)) + list(range(at + 59, at + 64))
    slots = struct.unpack_from("<13d", b, at + 64)
    print("rec|%s|%s|%s" % (code, nm, "|".join(repr(s) for s in slots)))
bad = [i for i in zero if b[i] != 0]
print("unused|" + ("zero" if not bad else "nonzero at %d" % bad[0]))
)PY";
        // The second argument is a Python expression that yields the bytes, so a test can join
        // records or slice them short. Passing n sets the length byte alone and leaves the text as
        // it is, which makes lengths that do not fit the field.
        std::ofstream(builder()) << R"PY(
import struct, sys
def short(text, cap, n=None):
    e = text.encode("cp1252")
    return bytes([len(e) if n is None else n]) + e[:cap].ljust(cap, b"\0")
def hdr(name="Acme", month=2, year=2024, count=0, ir=0.0, ip=0.0, bl=0.0, n=None):
    return short(name, 50, n) + b"\0" + struct.pack("<iiiddd", month, year, count, ir, ip, bl)
def rec(code, name, slots=(0.0,) * 13, n=None):
    return short(code, 7, n) + short(name, 50) + b"\0" * 5 + struct.pack("<13d", *slots)
open(sys.argv[1], "wb").write(eval(sys.argv[2]))
)PY";
    }

    fs::path reader() const { return tmp / "read-skv.py"; }
    fs::path builder() const { return tmp / "build-skv.py"; }

    std::vector<std::string> readBack(const fs::path& file) {
        return runPython(reader(), {QString::fromStdString(file.string())});
    }
    // The builder opens the file for writing from scratch, so a test may use the same name again
    // for its next case.
    fs::path build(const std::string& name, const std::string& expression) {
        const fs::path file = tmp / name;
        runPython(builder(), {QString::fromStdString(file.string()), QString::fromStdString(expression)});
        EXPECT_TRUE(fs::exists(file)) << expression;
        return file;
    }
    void code(const std::string& kv, const std::string& name) {
        exec("INSERT INTO KVRek (KVRek, Rekening) VALUES ('" + kv + "', '" + name + "')");
    }
    // An empty date is stored as NULL. The amount goes into the statement as a bare number, so
    // SQLite parses it.
    void detail(const std::string& date, const std::string& kv, const std::string& amount) {
        exec("INSERT INTO KvDetail (Datum, KvRek, Bedrag) VALUES (" + (date.empty() ? "NULL" : "'" + date + "'") +
             ", '" + kv + "', " + amount + ")");
    }
    std::string codes() {
        // The inner query sorts by rowid so that the codes are joined in the order they were
        // inserted, which is also the order expected of the file's records.
        return one("SELECT group_concat(KVRek || '=' || Rekening, ';') FROM (SELECT * FROM KVRek ORDER BY rowid)");
    }
    SkvHeader march2024() const {
        SkvHeader h;
        h.company = "Acme";
        // Months count from zero here, so 2 is March: the slot tests expect a March 2024 amount in
        // the first slot and leave February out.
        h.startMonth = 2;
        h.startYear = 2024;
        return h;
    }
    static std::string amountsText(std::vector<std::string> first) {
        while (first.size() < 13) first.push_back("0.0");
        std::string s;
        for (const auto& v : first) s += (s.empty() ? "" : "|") + v;
        return s;
    }
};

TEST_F(KvDataFileTest, HeaderCarriesThePlanningValuesAndTheRecordCount) {
    code("B1", "Bank");
    code("A1", "Sales");
    SkvHeader h = march2024();
    h.interestReceived = 12.5;
    h.interestPaid = 7.25;
    h.bankLimit = -50000;
    // The count passed in must be ignored: the file has to say 2, the number of codes, and be 88 +
    // 2 * 168 = 424 bytes long. B1 comes before A1 because records follow insertion order, not the
    // alphabet.
    h.count = 99;
    const fs::path f = tmp / "out.skv";
    ASSERT_EQ(exportCashFlowFile(db(), h, f.string()), "");
    const auto lines = readBack(f);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "header|Acme|2|2024|2|12.5|7.25|-50000.0|424");
    EXPECT_EQ(lines[1], "rec|B1|Bank|" + amountsText({}));
    EXPECT_EQ(lines[2], "rec|A1|Sales|" + amountsText({}));
    EXPECT_EQ(lines[3], "unused|zero");
}

TEST_F(KvDataFileTest, SlotsCountMonthsFromTheStartAcrossTheTurnOfTheYear) {
    code("X1", "Rent");
    code("x1", "Other case");
    // A slot is the number of months since March 2024: both March amounts add up to 100.5 in slot
    // 0, December lands in slot 9, January 2025 in 10 and February in 11.
    detail("2024-03-15", "X1", "100");
    detail("2024-03-31", "X1", "0.5");
    detail("2024-12-01", "X1", "10");
    detail("2025-01-31", "X1", "20");
    detail("2025-02-28", "X1", "30");
    // None of the next five amounts may appear: a month before the start, the thirteenth month, no
    // date, a code with a trailing space and a code not in KVRek. The thirteenth slot stays zero
    // although March 2025 would be next in line.
    detail("2024-02-29", "X1", "1000");
    detail("2025-03-01", "X1", "1000");
    detail("", "X1", "1000");
    detail("2024-05-01", "X1 ", "1000");
    detail("2024-05-01", "ZZ", "1000");
    // June is three months after March, so this goes to slot 3 of x1 alone; codes that differ only
    // in case are separate accounts.
    detail("2024-06-01", "x1", "-12.25");
    const fs::path f = tmp / "slots.skv";
    ASSERT_EQ(exportCashFlowFile(db(), march2024(), f.string()), "");
    const auto lines = readBack(f);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "rec|X1|Rent|" + amountsText({"100.5", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0",
                                                 "10.0", "20.0", "30.0"}));
    EXPECT_EQ(lines[2], "rec|x1|Other case|" + amountsText({"0.0", "0.0", "0.0", "-12.25"}));
}

TEST_F(KvDataFileTest, SumsAreExactAndMadeADoubleOnce) {
    code("D1", "Drift");
    // Adding 0.1 ten times as doubles gives 0.9999999999999999, and 0.1 + 0.2 gives
    // 0.30000000000000004. The reader prints doubles in full, so just an exact sum converted once
    // at the end shows 1.0 and 0.3. The days run 01 to 09 and then 01 again, all within April.
    for (int i = 0; i < 10; ++i) detail("2024-04-0" + std::to_string(i % 9 + 1), "D1", "0.1");
    detail("2024-05-02", "D1", "0.1");
    detail("2024-05-03", "D1", "0.2");
    const fs::path f = tmp / "drift.skv";
    ASSERT_EQ(exportCashFlowFile(db(), march2024(), f.string()), "");
    EXPECT_EQ(readBack(f)[1], "rec|D1|Drift|" + amountsText({"0.0", "1.0", "0.3"}));
}

TEST_F(KvDataFileTest, TextsAreWindows1252CutToTheirFields) {
    // The accented letter and the euro sign take one byte each in Windows-1252, but the snowman
    // has no place there and becomes "?". The code fills its seven characters exactly.
    code("ABCDEFG", "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x98\x83 " + std::string(20, 'n'));
    SkvHeader h = march2024();
    // The limit counts converted bytes: the accented letter takes two in UTF-8 but one in the
    // file, so 49 of the 60 letters still fit behind it.
    h.company = "\xC3\xA9" + std::string(60, 'c');
    const fs::path f = tmp / "texts.skv";
    ASSERT_EQ(exportCashFlowFile(db(), h, f.string()), "");
    const auto lines = readBack(f);
    EXPECT_EQ(lines[0], "header|\xC3\xA9" + std::string(49, 'c') + "|2|2024|1|0.0|0.0|0.0|256");
    EXPECT_EQ(lines[1], "rec|ABCDEFG|Caf\xC3\xA9 \xE2\x82\xAC ? " + std::string(20, 'n') + "|" + amountsText({}));
    EXPECT_EQ(lines[2], "unused|zero");

    // Encodes directly, without the database, to pass a code of 9 and a name of 60 characters;
    // they are cut to 7 and 50.
    std::vector<SkvAccount> long1{{std::string(9, 'k'), std::string(60, 'm'), {}}};
    const std::string enc = encodeSkv(h, long1);
    std::ofstream(tmp / "long.skv", std::ios::binary) << enc;
    EXPECT_EQ(readBack(tmp / "long.skv")[1], "rec|kkkkkkk|" + std::string(50, 'm') + "|" + amountsText({}));
}

TEST_F(KvDataFileTest, AnExportBeforeTheSetupWritesYearZeroAndNoAmounts) {
    code("B1", "Bank");
    detail("2024-03-15", "B1", "100");
    // The start month and year keep their defaults of zero, so the 2024 detail lies far outside
    // the planned months and each slot stays 0.
    SkvHeader h;
    h.company = "Acme";
    const fs::path f = tmp / "zero.skv";
    ASSERT_EQ(exportCashFlowFile(db(), h, f.string()), "");
    const auto lines = readBack(f);
    EXPECT_EQ(lines[0], "header|Acme|0|0|1|0.0|0.0|0.0|256");
    EXPECT_EQ(lines[1], "rec|B1|Bank|" + amountsText({}));
}

TEST_F(KvDataFileTest, ExportThenImportKeepsCodesNamesAndOrder) {
    code("Z9", "Last added first");
    code("A1", "Caf\xC3\xA9");
    code("M5", "Middle");
    const fs::path f = tmp / "round.skv";
    ASSERT_EQ(exportCashFlowFile(db(), march2024(), f.string()), "");
    const std::string before = codes();
    // The table is emptied and given a different code, so the import has to both restore the old
    // rows and remove this one.
    exec("DELETE FROM KVRek");
    code("Q", "Gone");
    ASSERT_EQ(importCashFlowAccounts(db(), f.string()), "");
    EXPECT_EQ(codes(), before);
    // Checked against literal text as well, since two equal but wrong strings would pass the
    // comparison above.
    EXPECT_EQ(before, "Z9=Last added first;A1=Caf\xC3\xA9;M5=Middle");
}

TEST_F(KvDataFileTest, AFileOfZeroSlotsComesBackByteForByte) {
    // The slots are zero because the import brings in accounts only: with no rows in KvDetail, the
    // export can write nothing but zeros.
    const fs::path in = build("in.skv", "hdr('Acme', 2, 2024, 2, 1.5, 2.5, 1000.0) + rec('K2', 'Second') + rec('K1', 'First')");
    ASSERT_EQ(importCashFlowAccounts(db(), in.string()), "");
    // The planning values are set again by hand to match the built file, as the import call hands
    // back no header.
    SkvHeader h = march2024();
    h.interestReceived = 1.5;
    h.interestPaid = 2.5;
    h.bankLimit = 1000;
    const fs::path out = tmp / "out.skv";
    ASSERT_EQ(exportCashFlowFile(db(), h, out.string()), "");
    EXPECT_EQ(bytesOf(out), bytesOf(in));
}

TEST_F(KvDataFileTest, ImportRefusesEveryMalformedFileAndKeepsTheCodes) {
    struct Case {
        const char* what;
        const char* python;
        const char* message;
    };
    // Sizes follow from 88 + 168 per record: two records take 424 bytes, and cutting the second to
    // 100 leaves 88 + 168 + 100 = 356. Messages number the records from one. Several cases put a
    // good record before the bad one, so a partial import would be noticed.
    const Case cases[] = {
        {"short header", "hdr()[:80]", "Invalid cash flow file: the file is shorter than its 88-byte header"},
        {"negative count", "hdr(count=-1)", "Invalid cash flow file: the record count -1 is negative"},
        {"truncated", "hdr(count=2) + rec('A', 'a') + rec('B', 'b')[:100]",
         "Invalid cash flow file: the file holds 356 bytes where 2 records take 424"},
        {"longer than its count", "hdr(count=1) + rec('A', 'a') + rec('B', 'b')",
         "Invalid cash flow file: the file holds 424 bytes where 1 records take 256"},
        {"oversized code length", "hdr(count=1) + rec('A', 'a', n=8)",
         "Invalid cash flow file: record 1: the code is longer than 7 characters"},
        {"oversized company length", "hdr(count=0, n=51)",
         "Invalid cash flow file: the company name is longer than 50 characters"},
        {"empty code", "hdr(count=2) + rec('A', 'a') + rec('', 'b')", "Invalid cash flow file: record 2: the code is empty"},
        {"duplicate code", "hdr(count=2) + rec('A', 'a') + rec('A', 'b')",
         "Invalid cash flow file: record 2: the code A appears twice"},
    };
    // These rows must survive each refused file unchanged, which shows that the table is not
    // emptied before the whole file has been accepted.
    code("KEEP1", "Kept");
    code("KEEP2", "Kept too");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path f = build("bad.skv", c.python);
        EXPECT_EQ(importCashFlowAccounts(db(), f.string()), c.message);
        EXPECT_EQ(codes(), "KEEP1=Kept;KEEP2=Kept too");
    }
}

TEST_F(KvDataFileTest, ImportOfNoRecordsEmptiesAndLongNamesAreCut) {
    code("OLD", "Old");
    ASSERT_EQ(importCashFlowAccounts(db(), build("empty.skv", "hdr(count=0)").string()), "");
    EXPECT_EQ(one("SELECT count(*) FROM KVRek"), "0");
    // The doubled backslash lets Python, not C++, turn the escape into the accented letter. 45 of
    // them fit the file's 50-byte field, but the stored name is cut to 30 characters, which are 60
    // bytes in UTF-8.
    ASSERT_EQ(importCashFlowAccounts(db(), build("long.skv", "hdr(count=1) + rec('L1', '\\u00e9' * 45)").string()), "");
    std::string want;
    for (int i = 0; i < 30; ++i) want += "\xC3\xA9";
    EXPECT_EQ(codes(), "L1=" + want);
}

TEST_F(KvDataFileTest, AFailedExportLeavesTheEarlierFileAsItWas) {
    code("B1", "Bank");
    const fs::path folder = tmp / "locked";
    fs::create_directories(folder);
    const fs::path f = folder / "plan.skv";
    ASSERT_EQ(exportCashFlowFile(db(), march2024(), f.string()), "");
    const std::string before = bytesOf(f);
    // The extra code would make a successful second export longer, 424 bytes instead of 256, so an
    // overwritten file cannot pass for the earlier one.
    code("B2", "Second");
    ::chmod(folder.c_str(), 0500);
    // The folder is read-only just for this call, so no new file can be created in it; write
    // access returns before the checks and the later steps that need it.
    const std::string message = exportCashFlowFile(db(), march2024(), f.string());
    ::chmod(folder.c_str(), 0700);
    // Root is not held back by permission bits, so the export would succeed and these checks would
    // not apply. The single entry shows that no temporary file stayed behind.
    if (::geteuid() != 0) {
        EXPECT_NE(message.find("Cannot write the cash flow file " + f.string()), std::string::npos) << message;
        EXPECT_EQ(bytesOf(f), before);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
    // A name the folder holds, but too long for the export's temporary file beside it: the write fails
    // whoever runs the test, and the earlier file stays as it was.
    const fs::path longName = folder / (std::string(241, 'p') + ".skv");
    std::ofstream(longName, std::ios::binary) << before;
    const std::string longBefore = bytesOf(longName);
    // rfind from position 0 tests whether the message starts with this text; the rest of it is
    // left open.
    EXPECT_EQ(exportCashFlowFile(db(), march2024(), longName.string()).rfind("Cannot write the cash flow file", 0), 0u);
    EXPECT_EQ(bytesOf(longName), longBefore);
    // The two entries are the plan and the long-named file, so the failed write left nothing else
    // in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    EXPECT_EQ(exportCashFlowFile(db(), march2024(), ""), "Enter the name of the cash flow file to export.");
    // A missing folder is reported as a failed write.
    EXPECT_EQ(exportCashFlowFile(db(), march2024(), (tmp / "missing" / "x.skv").string()).rfind("Cannot write", 0), 0u);
}

}  // namespace
