#include "TableData.h"

#include <cassert>
#include <limits>
#include <stdexcept>

namespace vt {

// Every write keeps null_ and the value vectors of the column's own storage the same length, so that a
// row index is valid in all of them. A write of another storage than the column's is a caller's bug.

void ColumnStore::reserve(size_t n) {
    null_.reserve(n);
    switch (storage_) {
        case Storage::Int: ints_.reserve(n); break;
        case Storage::Real: reals_.reserve(n); break;
        case Storage::Text:
            off_.reserve(n);
            len_.reserve(n);
            break;
    }
}

void ColumnStore::clear() {
    null_.clear();
    ints_.clear();
    reals_.clear();
    off_.clear();
    len_.clear();
    pool_.clear();
}

namespace {

// Offsets into the pool are 32-bit to keep a million rows small; a pool past 4 GiB cannot be addressed.
uint32_t poolOffset(const std::string& pool, size_t adding) {
    if (pool.size() + adding > std::numeric_limits<uint32_t>::max())
        throw std::length_error("Column text pool exceeds 4 GiB");
    return static_cast<uint32_t>(pool.size());
}

}  // namespace

void ColumnStore::pushNull() {
    null_.push_back(1);
    switch (storage_) {
        case Storage::Int: ints_.push_back(0); break;
        case Storage::Real: reals_.push_back(0.0); break;
        case Storage::Text:
            off_.push_back(poolOffset(pool_, 0));
            len_.push_back(0);
            break;
    }
}

void ColumnStore::pushInt(int64_t v) {
    assert(storage_ == Storage::Int);
    null_.push_back(0);
    ints_.push_back(v);
}

void ColumnStore::pushReal(double v) {
    assert(storage_ == Storage::Real);
    null_.push_back(0);
    reals_.push_back(v);
}

void ColumnStore::pushText(std::string_view v) {
    assert(storage_ == Storage::Text);
    off_.push_back(poolOffset(pool_, v.size()));
    len_.push_back(static_cast<uint32_t>(v.size()));
    pool_.append(v);
    null_.push_back(0);
}

void ColumnStore::setNull(size_t r) {
    null_[r] = 1;
    switch (storage_) {
        case Storage::Int: ints_[r] = 0; break;
        case Storage::Real: reals_[r] = 0.0; break;
        case Storage::Text: len_[r] = 0; break;
    }
}

void ColumnStore::setInt(size_t r, int64_t v) {
    assert(storage_ == Storage::Int);
    null_[r] = 0;
    ints_[r] = v;
}

void ColumnStore::setReal(size_t r, double v) {
    assert(storage_ == Storage::Real);
    null_[r] = 0;
    reals_[r] = v;
}

void ColumnStore::setText(size_t r, std::string_view v) {
    assert(storage_ == Storage::Text);
    // Appended, never written in place: a shorter or longer text needs no moving of other rows' bytes.
    off_[r] = poolOffset(pool_, v.size());
    len_[r] = static_cast<uint32_t>(v.size());
    pool_.append(v);
    null_[r] = 0;
}

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

}  // namespace

int TableData::columnIndex(std::string_view name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (sameNameNoCase(columns[i].name, name)) return static_cast<int>(i);
    return -1;
}

void TableData::clearRows() {
    for (ColumnStore& c : cols) c.clear();
    rowid.clear();
    alive.clear();
}

}  // namespace vt
