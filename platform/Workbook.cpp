/*
 * Keeps one sheet's cells, column widths and merged ranges in memory until they are written
 * through libxlsxwriter. The value setters leave a cell's fill and border alone, so values and
 * styling may be applied in either order. Saving turns the 1-based coordinates into the library's
 * 0-based ones, writes the unmerged cells first and the merged ranges after them, and reports a
 * failure only once the library's workbook has been closed.
 */
#include "Workbook.h"

#include <xlsxwriter.h>

#include <stdexcept>
#include <tuple>

namespace vt {

Workbook::Workbook(std::string sheetName) : sheetName_(std::move(sheetName)) {}

Workbook::Cell& Workbook::at(int row, int column) {
    // save() subtracts 1 and casts to unsigned types, so a 0 let through here would turn into a
    // huge index.
    if (row < 1 || column < 1) throw std::out_of_range("cells are numbered from 1");
    // The first use of a position creates an Empty cell there, which is how a fill or border can
    // come before the value.
    return cells_[{row, column}];
}

const Workbook::Cell* Workbook::cell(int row, int column) const {
    auto it = cells_.find({row, column});
    // Looking up never creates a cell. Map nodes do not move, so the pointer stays good while
    // other cells are added.
    return it == cells_.end() ? nullptr : &it->second;
}

int Workbook::lastRow() const {
    int last = 0;
    // Cells that are only filled or bordered do not count. The result is 0 when no cell holds a
    // value.
    for (const auto& [rc, c] : cells_)
        if (c.kind != Cell::Kind::Empty) last = std::max(last, rc.first);
    return last;
}

void Workbook::setColumnWidth(int column, double characters) { widths_[column] = characters; }

void Workbook::setText(int row, int column, std::string text) {
    Cell& c = at(row, column);
    c.kind = Cell::Kind::Text;
    c.text = std::move(text);
    c.money = false;
}

void Workbook::setMoney(int row, int column, Money amount) {
    setNumber(row, column, amount.toDouble());
    // setNumber() clears the money flag, so it must be set after that call.
    at(row, column).money = true;
}

void Workbook::setNumber(int row, int column, double value) {
    Cell& c = at(row, column);
    c.kind = Cell::Kind::Number;
    c.text.clear();
    c.number = value;
    c.money = false;
}

// A double holds integers exactly up to 2^53 in magnitude; beyond that the value may be rounded.
void Workbook::setInteger(int row, int column, int64_t value) { setNumber(row, column, static_cast<double>(value)); }

void Workbook::setDate(int row, int column, Date date) {
    if (date.isNull()) {
        Cell& c = at(row, column);
        // A null date empties the cell but keeps its styling. The old text and number stay stored,
        // and save() does not read them for an Empty cell.
        c.kind = Cell::Kind::Empty;
        return;
    }
    Cell& c = at(row, column);
    c.kind = Cell::Kind::Date;
    c.number = date.serial();
    c.money = false;
}

void Workbook::setFormula(int row, int column, std::string formula, double value) {
    Cell& c = at(row, column);
    c.kind = Cell::Kind::Formula;
    c.text = std::move(formula);
    c.number = value;
    c.money = false;
}

void Workbook::setMoneyFormula(int row, int column, std::string formula, Money value) {
    setFormula(row, column, std::move(formula), value.toDouble());
    at(row, column).money = true;
}

void Workbook::merge(int row1, int column1, int row2, int column2) {
    merges_.push_back({row1, column1, row2, column2});
}

void Workbook::fill(int row1, int column1, int row2, int column2, uint32_t rgb) {
    // Both ends are included, and a range whose end lies before its start touches nothing.
    for (int r = row1; r <= row2; ++r)
        for (int c = column1; c <= column2; ++c) {
            Cell& cell = at(r, c);
            cell.fill = rgb;
            cell.filled = true;
        }
}

void Workbook::border(int row1, int column1, int row2, int column2) {
    for (int r = row1; r <= row2; ++r)
        for (int c = column1; c <= column2; ++c) at(r, c).bordered = true;
}

std::string Workbook::columnName(int column) {
    std::string name;
    while (column > 0) {
        // Column letters have no zero: A to Z stand for 1 to 26, hence the column - 1 in both
        // steps. For 28, rem is 27 % 26 = 1, which gives B, and column becomes 27 / 26 = 1, which
        // puts A in front: "AB". Zero or less gives an empty name.
        int rem = (column - 1) % 26;
        name.insert(name.begin(), static_cast<char>('A' + rem));
        column = (column - 1) / 26;
    }
    return name;
}

std::string Workbook::cellName(int row, int column) { return columnName(column) + std::to_string(row); }

void Workbook::save(const std::filesystem::path& file) const {
    lxw_workbook* wb = workbook_new(file.c_str());
    if (!wb) throw std::runtime_error("Cannot create the workbook " + file.string());
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName_.c_str());
    if (!ws) {
        // Closing also frees the library's workbook, so it has to come before the throw.
        workbook_close(wb);
        throw std::runtime_error("Invalid sheet name '" + sheetName_ + "'");
    }
    // One format per combination of fill, border and number display.
    std::map<std::tuple<bool, uint32_t, bool, bool, bool>, lxw_format*> formats;
    auto formatOf = [&](const Cell& c) -> lxw_format* {
        const bool date = c.kind == Cell::Kind::Date;
        // A cell has one kind, so date and money are never both true and the two number formats
        // below cannot compete.
        const bool money = c.money && (c.kind == Cell::Kind::Number || c.kind == Cell::Kind::Formula);
        // A null format means the default style, so plain cells add no format to the file.
        if (!c.filled && !c.bordered && !date && !money) return nullptr;
        auto key = std::make_tuple(c.filled, c.fill, c.bordered, date, money);
        auto it = formats.find(key);
        if (it != formats.end()) return it->second;
        lxw_format* f = workbook_add_format(wb);
        if (c.filled) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, c.fill);
        }
        if (c.bordered) format_set_border(f, LXW_BORDER_THIN);
        if (date) format_set_num_format(f, "yyyy/mm/dd");
        if (money) format_set_num_format(f, kMoneyFormat);
        formats.emplace(key, f);
        return f;
    };
    for (const auto& [col, width] : widths_)
        worksheet_set_column(ws, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1), width, nullptr);

    auto inMerge = [&](int r, int c) -> const Range* {
        for (const Range& m : merges_)
            if (r >= m.r1 && r <= m.r2 && c >= m.c1 && c <= m.c2) return &m;
        return nullptr;
    };
    lxw_error err = LXW_NO_ERROR;
    // Keeps the first error and lets the writing go on, so that control still reaches
    // workbook_close().
    auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && err == LXW_NO_ERROR) err = e;
    };
    for (const auto& [rc, c] : cells_) {
        // A merged range is written as a whole further down, so values stored under it, other than
        // in its top-left cell, do not reach the file.
        if (inMerge(rc.first, rc.second)) continue;
        const auto row = static_cast<lxw_row_t>(rc.first - 1);
        const auto col = static_cast<lxw_col_t>(rc.second - 1);
        lxw_format* f = formatOf(c);
        switch (c.kind) {
            // The library ignores a blank without a format, so an emptied cell with no styling
            // leaves nothing behind.
            case Cell::Kind::Empty: check(worksheet_write_blank(ws, row, col, f)); break;
            case Cell::Kind::Text: check(worksheet_write_string(ws, row, col, c.text.c_str(), f)); break;
            case Cell::Kind::Number:
            case Cell::Kind::Date: check(worksheet_write_number(ws, row, col, c.number, f)); break;
            case Cell::Kind::Formula: check(worksheet_write_formula_num(ws, row, col, c.text.c_str(), f, c.number)); break;
        }
    }
    for (const Range& m : merges_) {
        const Cell* first = cell(m.r1, m.c1);
        // The top-left cell's style serves the whole range; a corner that was never set gives the
        // default style.
        Cell style = first ? *first : Cell();
        std::string text = first && first->kind != Cell::Kind::Empty && first->kind != Cell::Kind::Formula
                               ? (first->kind == Cell::Kind::Text ? first->text : std::to_string(first->number))
                               : std::string();
        check(worksheet_merge_range(ws, static_cast<lxw_row_t>(m.r1 - 1), static_cast<lxw_col_t>(m.c1 - 1),
                                    static_cast<lxw_row_t>(m.r2 - 1), static_cast<lxw_col_t>(m.c2 - 1), text.c_str(),
                                    formatOf(style)));
    }
    // The library assembles the file here and then frees wb with its sheet and formats, so a bad
    // path or full disk shows up in closed, not in err.
    lxw_error closed = workbook_close(wb);
    if (err != LXW_NO_ERROR) throw std::runtime_error(std::string("Cannot write the workbook: ") + lxw_strerror(err));
    if (closed != LXW_NO_ERROR)
        throw std::runtime_error("Cannot write the workbook " + file.string() + ": " + lxw_strerror(closed));
}

}  // namespace vt
