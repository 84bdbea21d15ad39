/*
 * Small rules for bank batch capture: numbering references, picking out cash books, wording totals
 * and reading the column switches. The functions keep no state, and only optionalColumns reads
 * from the year folder.
 */
#include "BatchLineRules.h"

#include <charconv>

#include "FileResolver.h"
#include "IniFile.h"
#include "KvSettings.h"

namespace vt::capture {

namespace {

// The counter read as the whole number it is; 1 when it is none (empty, other characters, out of range).
int64_t counterOf(std::string_view text) {
    // std::from_chars accepts a minus sign but no plus, so one leading plus is dropped first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be used up, so "3a" counts as 1 and the next reference ends in "/2". The
    // 32-bit limit applies before the increment, which is done in 64 bits: 2147483647 is followed
    // by 2147483648.
    if (text.empty() || ec != std::errc() || ptr != end || value < INT32_MIN || value > INT32_MAX) return 1;
    return value;
}

}  // namespace

std::string nextReference(std::string_view reference) {
    const size_t slash = reference.find('/');
    const std::string_view prefix = slash == std::string_view::npos ? std::string_view() : reference.substr(0, slash);
    const std::string_view counter = slash == std::string_view::npos ? reference : reference.substr(slash + 1);
    return std::string(prefix) + "/" + std::to_string(counterOf(counter) + 1);
}

bool isCashBookAccount(std::string_view account) {
    return account.size() >= 3 && account.substr(0, 3) == "900" &&
           !(account.size() >= 3 && account.substr(account.size() - 3) == "000");
}

std::string referenceTotalText(const std::string& reference, Money sum) {
    return reference + " = R " + sum.toString(2);
}

OptionalColumns optionalColumns(const std::filesystem::path& yearFolder) {
    OptionalColumns c;
    c.cashFlow = cashFlowAccountsUsed(yearFolder);
    c.cost = IniFile(resolveNoCase(yearFolder, "COST.INI")).readBool("COSTING", "GEBRUIK", false);
    return c;
}

}  // namespace vt::capture
