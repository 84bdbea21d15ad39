#include "YearList.h"

#include <algorithm>
#include <cctype>

#include "FileResolver.h"

namespace vt {

std::vector<std::string> fillYearList(const std::filesystem::path& programFolder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(programFolder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code e2;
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
    if (!isSafeName(name) || name.find('.') != std::string::npos) return false;
    size_t chars = 0;
    for (unsigned char c : name)
        if ((c & 0xC0) != 0x80) ++chars;
    return chars <= 100;
}

}  // namespace vt
