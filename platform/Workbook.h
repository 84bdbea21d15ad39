#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Date.h"
#include "Money.h"

namespace vt {

// A workbook with one named sheet, kept as a model and written as .xlsx when saved: the spreadsheet
// format fixes each cell's style when the cell is written, while reports set fills and borders on
// ranges after the values, so the model collects both and writes them together.
//
// Rows and columns are numbered from 1 as a spreadsheet user sees them ("A1" is row 1, column 1).
// Texts are always stored as texts: one starting with "=", "+", "-" or "@" never becomes a formula.
// Money is stored as an exact number and shown with the money format, so every sheet shows it alike.
class Workbook {
public:
    explicit Workbook(std::string sheetName);

    const std::string& sheetName() const { return sheetName_; }

    void setColumnWidth(int column, double characters);
    void setText(int row, int column, std::string text);
    void setMoney(int row, int column, Money amount);  // shown as "#,##0.00"
    void setNumber(int row, int column, double value);
    void setInteger(int row, int column, int64_t value);
    void setDate(int row, int column, Date date);  // shown as yyyy/mm/dd
    // A formula ("=SUM(C4:C9)") with the value it computes, which the file carries for readers that do not
    // calculate.
    void setFormula(int row, int column, std::string formula, double value);
    // A formula that adds up money: its amount is cached, and it is shown with the money format.
    void setMoneyFormula(int row, int column, std::string formula, Money value);

    void merge(int row1, int column1, int row2, int column2);
    void fill(int row1, int column1, int row2, int column2, uint32_t rgb);
    void border(int row1, int column1, int row2, int column2);  // thin continuous lines on every side

    // "A1", "AB12"
    static std::string cellName(int row, int column);
    static std::string columnName(int column);

    // Writes the workbook; throws std::runtime_error when the file cannot be written.
    void save(const std::filesystem::path& file) const;

    // What a cell holds, for tests and for totals computed alongside.
    struct Cell {
        enum class Kind { Empty, Text, Number, Date, Formula } kind = Kind::Empty;
        std::string text;  // text, or the formula
        double number = 0; // number, date serial, or the formula's value
        uint32_t fill = 0;
        bool filled = false;
        bool bordered = false;
        bool money = false;  // shown with kMoneyFormat
    };
    const Cell* cell(int row, int column) const;
    int lastRow() const;

    static constexpr uint32_t kGrey = 0xC0C0C0;  // the light grey of title, heading and totals rows
    static constexpr const char* kMoneyFormat = "#,##0.00";

private:
    Cell& at(int row, int column);

    std::string sheetName_;
    std::map<std::pair<int, int>, Cell> cells_;
    std::map<int, double> widths_;
    struct Range { int r1, c1, r2, c2; };
    std::vector<Range> merges_;
};

}  // namespace vt
