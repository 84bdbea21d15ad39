#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace vt::test {

// A cash-flow sheet read back with openpyxl: "sheet|name", "merged|ranges", "width|A|35" for the
// columns A to M, then per written or bordered cell "A1|type|value|fill|borders|bold|format" (type as
// openpyxl names it: s text, n number, f formula; borders "all" when every side has a thin line; bold
// "b" or ""; the cell's number format).
std::vector<std::string> cashSheetLines(const std::filesystem::path& xlsx);

// "Page size: 841.89 x 595.28 pts (A4)" and the other lines pdfinfo gives of a PDF.
std::vector<std::string> pdfInfo(const std::filesystem::path& pdf);

}  // namespace vt::test
