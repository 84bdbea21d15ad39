/*
 * Saves workbooks and reads them back with openpyxl in a Python process, so the checks rest on
 * what an independent reader finds in the file. Two helpers write a small script beside the
 * workbook, run it through popen and collect its output as text; the tests then search or compare
 * that text. They need /usr/bin/python3 with openpyxl installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Workbook.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// Reads a workbook back with openpyxl and prints one line per cell: "A1|type|value|fill|border|merged".
std::string readBack(const fs::path& file) {
    fs::path script = file.parent_path() / "read.py";
    // The stream is a temporary, destroyed at the end of this statement, so the script is flushed
    // and closed before Python opens it. Cells without a value are printed only if they have a
    // left border.
    std::ofstream(script) << R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
print("sheet|" + ws.title)
merged = [str(r) for r in ws.merged_cells.ranges]
print("merged|" + ",".join(merged))
for col in ("A", "B", "C", "D"):
    d = ws.column_dimensions[col].width
    print("width|%s|%s" % (col, d))
for row in ws.iter_rows():
    for c in row:
        if c.value is None and not c.border.left.style:
            continue
        fill = c.fill.fgColor.rgb if c.fill and c.fill.fill_type == "solid" else ""
        print("%s|%s|%s|%s|%s" % (c.coordinate, c.data_type, c.value, fill, c.border.left.style or ""))
)PY";
    // Standard error is joined to the output, so a Python traceback ends up in the failure message
    // instead of getting lost.
    std::string cmd = "/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1";
    std::string out;
    // If the process cannot be started, the result stays empty and the searches in it fail.
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// The number format of every written cell, read back with openpyxl: "A1|format".
std::vector<std::string> numberFormats(const fs::path& file) {
    fs::path script = file.parent_path() / "formats.py";
    // Cells come row by row, A1, B1, A2 and so on, and those without a value are skipped; callers
    // compare the list in that order.
    std::ofstream(script) << R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            print("%s|%s" % (c.coordinate, c.number_format))
)PY";
    std::string cmd = "/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1";
    std::vector<std::string> out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) {
            std::string line(buf);
            while (!line.empty() && line.back() == '\n') line.pop_back();
            out.push_back(line);
        }
        pclose(p);
    }
    return out;
}

}  // namespace

// Column letters count in base 26 without a zero: 26 is Z, 27 is AA, and 703 is 26 + 676 + 1, the
// first name with three letters.
TEST(Workbook, CellNames) {
    struct Case { int row, col; const char* name; };
    for (const Case& c : {Case{1, 1, "A1"}, Case{3, 4, "D3"}, Case{10, 26, "Z10"}, Case{2, 27, "AA2"}, Case{5, 52, "AZ5"},
                          Case{7, 703, "AAA7"}})
        EXPECT_EQ(Workbook::cellName(c.row, c.col), c.name);
}

TEST(Workbook, WritesASheetAsAReaderSeesIt) {
    test::TempDir tmp;
    Workbook wb("Trial-balance");
    wb.setColumnWidth(1, 8);
    wb.setColumnWidth(2, 40);
    wb.setText(1, 1, "Company ( 2024 ) Trial-balance for period 0  to 12");
    wb.merge(1, 1, 1, 4);
    wb.fill(1, 1, 1, 4, Workbook::kGrey);
    wb.border(1, 1, 1, 4);
    wb.setText(4, 1, "=HYPERLINK(\"http://x\")");  // a name from elsewhere: stays text
    wb.setText(4, 2, "-2 adjustments");
    // 123450 units are 12.345, and the reader must get that number back with its third decimal.
    wb.setMoney(4, 3, Money::fromUnits(123450));
    wb.setDate(4, 4, *Date::fromYmd(2024, 3, 1));
    wb.border(4, 1, 4, 4);
    // openpyxl returns the formula text by default, so C5 is expected with type f; the result
    // passed here does not show in that line.
    wb.setFormula(5, 3, "=SUM(C4:C4)", 12.345);
    wb.fill(5, 1, 5, 4, Workbook::kGrey);
    fs::path file = tmp / "tb.xlsx";
    wb.save(file);
    std::string out = readBack(file);
    EXPECT_NE(out.find("sheet|Trial-balance"), std::string::npos) << out;
    EXPECT_NE(out.find("merged|A1:D1"), std::string::npos) << out;
    // The fields are cell, type, value, fill and border style. The two spaces before "to" must
    // survive the trip.
    EXPECT_NE(out.find("A1|s|Company ( 2024 ) Trial-balance for period 0  to 12|FFC0C0C0|thin"), std::string::npos) << out;
    EXPECT_NE(out.find("A4|s|=HYPERLINK(\"http://x\")||thin"), std::string::npos) << out;
    EXPECT_NE(out.find("B4|s|-2 adjustments||thin"), std::string::npos) << out;
    EXPECT_NE(out.find("C4|n|12.345||thin"), std::string::npos) << out;
    EXPECT_NE(out.find("D4|d|2024-03-01 00:00:00||thin"), std::string::npos) << out;
    EXPECT_NE(out.find("C5|f|=SUM(C4:C4)|FFC0C0C0|"), std::string::npos) << out;
    EXPECT_NE(out.find("width|B|40"), std::string::npos) << out;
    EXPECT_EQ(wb.lastRow(), 5);
}

TEST(Workbook, AnUnwritableFileIsAnError) {
    test::TempDir tmp;
    Workbook wb("Sheet");
    wb.setText(1, 1, "x");
    // The parent folders do not exist; save must throw, not create them or lose the workbook
    // silently.
    EXPECT_THROW(wb.save(tmp / "missing/dir/x.xlsx"), std::runtime_error);
}

TEST(Workbook, MoneyIsShownWithTheMoneyFormatAndStaysAnExactNumber) {
    test::TempDir tmp;
    Workbook wb("Sheet");
    wb.setMoney(1, 1, Money::fromWhole(300));
    wb.setMoney(2, 1, *Money::parse("88.014"));
    wb.setMoney(3, 1, *Money::parse("-1234567.5"));
    wb.setMoney(4, 1, Money::fromWhole(5));
    // Styling comes after the amount on purpose: the fill and border must join the money format,
    // not replace it.
    wb.fill(4, 1, 4, 1, Workbook::kGrey);
    wb.border(4, 1, 4, 1);
    // The result fits the cells above: 300 + 88.014 - 1234567.5 + 5 = -1234174.486.
    wb.setMoneyFormula(5, 1, "=SUM(A1:A4)", *Money::parse("-1234174.486"));
    wb.setNumber(1, 2, 0.15);
    wb.setInteger(2, 2, 7);
    wb.setFormula(3, 2, "=B1+B2", 7.15);
    wb.setMoney(4, 2, Money::fromWhole(9));
    wb.setText(4, 2, "no longer money");  // the format goes with the amount
    wb.setDate(5, 2, *Date::fromYmd(2024, 3, 1));
    const fs::path file = tmp / "money.xlsx";
    wb.save(file);

    EXPECT_TRUE(wb.cell(1, 1)->money);
    EXPECT_FALSE(wb.cell(4, 2)->money);
    // B4 is back to General because its text replaced an amount, and B5 has the date format. The
    // amounts share one two-decimal format, although 88.014 is stored in full.
    const std::vector<std::string> expected = {
        "A1|#,##0.00", "B1|General", "A2|#,##0.00", "B2|General", "A3|#,##0.00", "B3|General",
        "A4|#,##0.00", "B4|General", "A5|#,##0.00", "B5|yyyy/mm/dd",
    };
    EXPECT_EQ(numberFormats(file), expected);
    // The amounts themselves are numbers, not texts shaped like them.
    const std::string out = readBack(file);
    for (const char* cell : {"A1|n|300||", "A2|n|88.014||", "A3|n|-1234567.5||", "A4|n|5|FFC0C0C0|thin",
                             "A5|f|=SUM(A1:A4)||"})
        EXPECT_NE(out.find(cell), std::string::npos) << cell << "\n" << out;
}
