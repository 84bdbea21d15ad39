#pragma once
#include <string>
#include <string_view>

namespace vt {

// Account numbers: seven characters, three digits, "/" and three digits ("600/001").
// They are ordered, compared and range-selected as plain strings.
inline bool isValidAccountNo(std::string_view a) {
    if (a.size() != 7 || a[3] != '/') return false;
    for (size_t i = 0; i < 7; ++i)
        if (i != 3 && (a[i] < '0' || a[i] > '9')) return false;
    return true;
}

// The head account of a group ends in "000" and shows the total of its sub-accounts.
inline bool isHeadAccount(std::string_view a) { return a.size() == 7 && a.substr(4) == "000"; }

// The group an account belongs to: its first three digits.
inline std::string accountGroup(std::string_view a) { return std::string(a.substr(0, 3)); }

// Pick lists show "number - name" and read the number back as the first seven characters.
inline std::string pickListText(std::string_view number, std::string_view name) {
    std::string s(number);
    s += " - ";
    s += name;
    return s;
}
inline std::string accountFromPickText(std::string_view text) { return std::string(text.substr(0, 7)); }

}  // namespace vt
