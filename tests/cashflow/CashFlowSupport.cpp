#include "CashFlowSupport.h"

#include <QProcess>
#include <QString>
#include <fstream>

namespace vt::test {

namespace {

std::vector<std::string> run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    std::vector<std::string> out;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).split('\n'))
        if (!line.trimmed().isEmpty()) out.push_back(line.trimmed().toStdString());
    return out;
}

}  // namespace

std::vector<std::string> cashSheetLines(const std::filesystem::path& xlsx) {
    const std::filesystem::path script = xlsx.parent_path() / "read-cash-sheet.py";
    std::ofstream(script) << R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print("sheet|" + ws.title)
print("merged|" + ",".join(sorted(str(r) for r in ws.merged_cells.ranges)))
for col in "ABCDEFGHIJKLM":
    print("width|%s|%d" % (col, int(ws.column_dimensions[col].width)))
def plain(v):
    if isinstance(v, float) and v == int(v):
        return int(v)
    return v
for row in ws.iter_rows():
    for c in row:
        b = c.border
        sides = [b.left.style, b.right.style, b.top.style, b.bottom.style]
        if c.value is None and not any(sides):
            continue
        fill = c.fill.fgColor.rgb if c.fill and c.fill.fill_type == "solid" else ""
        print("%s|%s|%s|%s|%s|%s|%s" % (c.coordinate, c.data_type, plain(c.value), fill,
              "all" if all(s == "thin" for s in sides) else ",".join(str(s) for s in sides),
              "b" if c.font and c.font.b else "", c.number_format))
)PY";
    return run("/usr/bin/python3", {QString::fromStdString(script.string()), QString::fromStdString(xlsx.string())});
}

std::vector<std::string> pdfInfo(const std::filesystem::path& pdf) {
    return run("/usr/bin/pdfinfo", {QString::fromStdString(pdf.string())});
}

}  // namespace vt::test
