#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Schema.h"

namespace vt {

// How a kind is held in memory: integers (also money as 0.0001 units, dates as day serials, booleans),
// doubles, or texts in a per-column pool.
enum class Storage { Int, Real, Text };

inline Storage storageOf(FieldKind k) {
    switch (k) {
        case FieldKind::Double: return Storage::Real;
        case FieldKind::Text:
        case FieldKind::Memo:
        case FieldKind::Untyped: return Storage::Text;
        default: return Storage::Int;
    }
}

// One column of a table held in memory, column by column, so that a million legs fit in little space
// and a filter reads them without conversions.
class ColumnStore {
public:
    explicit ColumnStore(FieldKind kind = FieldKind::Text) : kind_(kind), storage_(storageOf(kind)) {}

    FieldKind kind() const { return kind_; }
    Storage storage() const { return storage_; }
    size_t size() const { return null_.size(); }
    void reserve(size_t n);
    void clear();

    bool isNull(size_t r) const { return null_[r] != 0; }
    int64_t i64(size_t r) const { return ints_[r]; }
    double f64(size_t r) const { return reals_[r]; }
    // Valid until the next write to this column.
    std::string_view text(size_t r) const { return std::string_view(pool_.data() + off_[r], len_[r]); }

    void pushNull();
    void pushInt(int64_t v);
    void pushReal(double v);
    void pushText(std::string_view v);

    void setNull(size_t r);
    void setInt(size_t r, int64_t v);
    void setReal(size_t r, double v);
    void setText(size_t r, std::string_view v);

private:
    FieldKind kind_;
    Storage storage_;
    std::vector<uint8_t> null_;
    std::vector<int64_t> ints_;
    std::vector<double> reals_;
    std::vector<uint32_t> off_;
    std::vector<uint32_t> len_;
    std::string pool_;  // append-only: a changed text is appended, the old bytes stay until the next load
};

struct ColumnInfo {
    std::string name;  // as the file spells it
    FieldKind kind = FieldKind::Text;
    int width = 0;
};

// A whole table read into memory: its columns, the rowid of each row and whether the row still exists.
class TableData {
public:
    std::vector<ColumnInfo> columns;
    std::vector<ColumnStore> cols;
    std::vector<int64_t> rowid;
    std::vector<uint8_t> alive;

    size_t rowCount() const { return rowid.size(); }
    int columnIndex(std::string_view name) const;  // without regard to case; -1 when absent
    void clearRows();
};

}  // namespace vt
