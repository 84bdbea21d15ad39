#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "Money.h"

namespace vt::capture {

// The reference that follows `reference` when the bank batch window numbers new lines: the text up to the
// first "/", a "/", and the number after that "/" plus one. A counter that is not a whole number counts as
// 1, and a reference without "/" is all counter: "State234/3" gives "State234/4", "" gives "/2",
// "A/B/3" gives "A/2".
std::string nextReference(std::string_view reference);

// Whether an account of the chart is a cash book the bank batch window offers: its number begins with
// "900" and is not the cash-book group "900/000" or any other number ending in "000".
bool isCashBookAccount(std::string_view account);

// What a totals label shows for the lines of one reference: "Stat1/3 = R 1500.00", the sum with two
// decimals and no thousands separator.
std::string referenceTotalText(const std::string& reference, Money sum);

// Which optional columns the capture grids show, as the year folder's switches say: cash-flow codes when
// "KV.INI" sets "GEBRUIK" of "KONTANTVLOEI", cost codes when "COST.INI" sets "GEBRUIK" of "COSTING". A
// missing file or key switches the column off; file names are found whatever their case.
struct OptionalColumns {
    bool cashFlow = false;
    bool cost = false;
};
OptionalColumns optionalColumns(const std::filesystem::path& yearFolder);

}  // namespace vt::capture
