#pragma once
#include <filesystem>
#include <string>

namespace vt::test {

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The program folder the build laid out (executable, template database, "Empty.db").
std::filesystem::path builtProgramDir();

// Copies the built template database to a new year folder below `programDir` and returns its path.
std::filesystem::path makeYearFolder(const std::filesystem::path& programDir, const std::string& year);

}  // namespace vt::test
