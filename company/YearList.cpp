/*
 * Lists the year folders and judges whether a name may become one. isValidYearName looks at the
 * name alone, while clashingYear compares it with a list such as the one fillYearList returns.
 */
#include "YearList.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "FileResolver.h"

namespace vt {

namespace {

bool sameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts are needed because tolower is undefined for negative values, which
               // bytes of UTF-8 letters can be where char is signed.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The number of characters of `text` when it is well-formed UTF-8 (shortest forms only, no surrogates, nothing
// beyond U+10FFFF), else -1.
long utf8Length(std::string_view text) {
    long chars = 0;
    for (size_t i = 0; i < text.size(); ++chars) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t more = 0;
        unsigned long code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // C0, C1 and F5 upwards can never start a well-formed character, so they fail here
        // together with stray continuation bytes.
        if (lead >= 0xC2 && lead <= 0xDF) more = 1, code = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF) more = 2, code = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4) more = 3, code = lead & 0x07;
        else return -1;
        // The last byte needed is at i + more. A lone C3 at the end of a one-byte text gives 0 + 1
        // >= 1 and is refused before anything is read past the end.
        if (i + more >= text.size()) return -1;
        for (size_t k = 1; k <= more; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return -1;
            code = (code << 6) | (c & 0x3F);
        }
        if ((more == 2 && code < 0x800) || (more == 3 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return -1;
        i += more + 1;
    }
    return chars;
}

// Whether `name` is `year` followed by "_" and a number from 1 to 8, without regard to case.
bool isGenerationOf(std::string_view name, std::string_view year) {
    // The length is tested first, which makes the index valid. For "ABC2024_1" and "ABC2024" it is
    // 9 == 7 + 2, then '_' at index 7 and '1' at the end.
    return name.size() == year.size() + 2 && name[year.size()] == '_' && name.back() >= '1' && name.back() <= '8' &&
           sameNoCase(name.substr(0, year.size()), year);
}

}  // namespace

std::vector<std::string> fillYearList(const std::filesystem::path& programFolder) {
    std::vector<std::string> out;
    std::error_code ec;
    // An error ends the walk without throwing: a folder that cannot be read gives an empty list,
    // and a failure halfway gives the names found so far.
    for (auto it = std::filesystem::directory_iterator(programFolder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code e2;
        // is_directory follows symbolic links, so a link to a folder has to be excluded
        // separately.
        if (!it->is_directory(e2) || it->is_symlink(e2)) continue;
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || name.find('.') != std::string::npos) continue;
        out.push_back(name);
    }
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    });
    return out;
}

bool isValidYearName(const std::string& name) {
    if (!isSafeName(name) || name.find_first_of(".:*?\"<>|\\") != std::string::npos) return false;
    if (name.front() == ' ' || name.back() == ' ') return false;
    const long chars = utf8Length(name);
    // Malformed text counts as -1 and fails the lower bound. The limit is in characters, not
    // bytes: 100 two-byte letters are 200 bytes and still pass.
    return chars > 0 && chars <= 100;
}

std::string clashingYear(const std::string& name, const std::vector<std::string>& years) {
    for (const std::string& year : years) {
        if (year == name) continue;
        // Generations are tested in both directions, since either the new name or the existing
        // year can be the one with the suffix.
        if (sameNoCase(year, name) || isGenerationOf(name, year) || isGenerationOf(year, name)) return year;
    }
    return {};
}

}  // namespace vt
