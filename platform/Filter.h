#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "TableData.h"

namespace vt {

// A filter expression parsed once against a table's columns and evaluated row by row in memory:
//   ( GBRek >= '600/001' ) and ( GBRek <= '600/999' ) or ( Periode = 0 )
// Comparisons = <> < > <= >= between a field and a quoted or numeric literal; and/or in any case, and
// binding tighter than or; nested parentheses; free spacing. Comparison follows the field's kind: text
// ordinal and case-sensitive, integers numerically (also against a quoted literal), money exactly,
// dates as dates ("yyyy/MM/dd" or "yyyy-MM-dd"). A comparison with NULL is false, except <>, which is true.
class CompiledFilter {
public:
    // Throws FilterError for a malformed text, an unknown field or a literal that does not fit its field.
    static std::unique_ptr<CompiledFilter> compile(std::string_view text, const TableData& table);
    virtual ~CompiledFilter() = default;
    // True when the row passes. An empty filter text passes every row.
    virtual bool matches(const TableData& table, size_t row) const = 0;
    // Indexes (into table.cols) of the columns the expression reads.
    virtual const std::vector<int>& columns() const = 0;
};

// A value pasted into a filter text: apostrophes doubled and the whole in apostrophes ('O''Brien').
std::string filterLiteral(std::string_view value);
// Only the doubling, for texts that already stand between apostrophes.
std::string filterEscape(std::string_view value);

}  // namespace vt
