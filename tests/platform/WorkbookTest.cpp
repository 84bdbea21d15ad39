#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "TestSupport.h"
#include "Workbook.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// Reads a workbook back with openpyxl and prints one line per cell: "A1|type|value|fill|border|merged".
std::string readBack(const fs::path& file) {
    fs::path script = file.parent_path() / "read.py";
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
    std::string cmd = "/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

}  // namespace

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
    wb.setMoney(4, 3, Money::fromUnits(123450));
    wb.setDate(4, 4, *Date::fromYmd(2024, 3, 1));
    wb.border(4, 1, 4, 4);
    wb.setFormula(5, 3, "=SUM(C4:C4)", 12.345);
    wb.fill(5, 1, 5, 4, Workbook::kGrey);
    fs::path file = tmp / "tb.xlsx";
    wb.save(file);
    std::string out = readBack(file);
    EXPECT_NE(out.find("sheet|Trial-balance"), std::string::npos) << out;
    EXPECT_NE(out.find("merged|A1:D1"), std::string::npos) << out;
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
    EXPECT_THROW(wb.save(tmp / "missing/dir/x.xlsx"), std::runtime_error);
}
