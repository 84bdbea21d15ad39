// Each folder of the program uses only the folders below it: a header of a higher folder included from a
// lower one is a cycle in the making, and this test names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Which folders each folder may include from, besides itself. bench/ drives the real windows, so it may
// use every folder; tools/ builds the databases from the table description alone.
const std::map<std::string, std::set<std::string>>& allowedFolders() {
    static const std::map<std::string, std::set<std::string>> allowed = {
        {"platform", {}},
        {"widgets", {"platform"}},
        {"report", {"platform", "widgets"}},
        {"tools", {"platform"}},
        {"company", {"platform", "widgets", "report"}},
        {"ledger", {"platform", "widgets", "report", "company"}},
        {"capture", {"platform", "widgets", "report", "company", "ledger"}},
        {"invoicing", {"platform", "widgets", "report", "company", "ledger", "capture"}},
        {"cashflow", {"platform", "widgets", "report", "company", "ledger"}},
        {"app", {"platform", "widgets", "report", "company", "ledger", "capture", "invoicing", "cashflow"}},
        {"bench", {"platform", "widgets", "report", "company", "ledger", "capture", "invoicing", "cashflow", "app"}},
    };
    return allowed;
}

struct Violation {
    std::string file;    // relative to the tree
    std::string header;  // as included
    std::string folder;  // where that header lives
};

// Every `#include "…"` of every source of the layered folders below root, against the folders it may use.
std::vector<Violation> layerViolations(const fs::path& root) {
    std::map<std::string, std::string> headerFolder;  // header file name -> its folder
    for (const auto& [folder, _] : allowedFolders()) {
        if (!fs::is_directory(root / folder)) continue;
        for (const auto& e : fs::directory_iterator(root / folder))
            if (e.is_regular_file() && e.path().extension() == ".h") headerFolder[e.path().filename().string()] = folder;
    }
    static const std::regex include(R"(^\s*#\s*include\s*\"([^\"]+)\")");
    std::vector<Violation> found;
    for (const auto& [folder, allowed] : allowedFolders()) {
        if (!fs::is_directory(root / folder)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            std::ifstream in(e.path());
            std::string line;
            while (std::getline(in, line)) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                const std::string header = fs::path(m[1].str()).filename().string();
                const auto where = headerFolder.find(header);
                if (where == headerFolder.end() || where->second == folder || allowed.count(where->second)) continue;
                found.push_back({fs::relative(e.path(), root).string(), m[1].str(), where->second});
            }
        }
    }
    return found;
}

std::string describe(const std::vector<Violation>& v) {
    std::string text;
    for (const Violation& x : v) text += x.file + " includes \"" + x.header + "\" of " + x.folder + "/\n";
    return text;
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

}  // namespace

TEST(Layers, NoFolderIncludesAHeaderOfAFolderAboveIt) {
    const std::vector<Violation> v = layerViolations(VT_SOURCE_DIR);
    EXPECT_TRUE(v.empty()) << describe(v);
}

TEST(Layers, ThePlantedWrongIncludeIsNamed) {
    vt::test::TempDir tmp;
    const fs::path root = tmp.path();
    write(root / "platform/Money.h", "#pragma once\n");
    write(root / "company/DataUnit.h", "#pragma once\n#include \"Money.h\"\n");
    write(root / "ledger/GrootbUnit.h", "#pragma once\n#include \"DataUnit.h\"\n#include <vector>\n");
    write(root / "app/MainUnit.h", "#pragma once\n#include \"GrootbUnit.h\"\n");
    EXPECT_TRUE(layerViolations(root).empty()) << describe(layerViolations(root));

    // The ledger window reaching into the shell, and the data layer into the windows.
    write(root / "ledger/GrootbUnit.cpp", "#include \"GrootbUnit.h\"\n  #  include \"MainUnit.h\"  // year name\n");
    write(root / "platform/Money.cpp", "#include \"Money.h\"\n#include \"DataUnit.h\"\n");
    std::vector<Violation> v = layerViolations(root);
    std::sort(v.begin(), v.end(), [](const Violation& a, const Violation& b) { return a.file < b.file; });
    ASSERT_EQ(v.size(), 2u) << describe(v);
    EXPECT_EQ(v[0].file, "ledger/GrootbUnit.cpp");
    EXPECT_EQ(v[0].header, "MainUnit.h");
    EXPECT_EQ(v[0].folder, "app");
    EXPECT_EQ(v[1].file, "platform/Money.cpp");
    EXPECT_EQ(v[1].folder, "company");
}
