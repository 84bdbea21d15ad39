#pragma once
#include <filesystem>
#include <string>

namespace vt {

// Keeps a company-year to one running program at a time. Two programs on one year would each post over
// the other's changes without a word, so the open of a year takes this lock first and keeps it until the
// year is closed.
//
// The lock is an advisory lock (flock) on a hidden file of its own in the program folder, ".<year>.lock",
// never on the year's database: SQLite keeps its own locks on that file, and they would be lost when a
// second descriptor of it is closed. The file lies beside the year folder, not in it, so a backup of the
// year never carries it, and the year list never shows it (it lists folders only). The operating system
// drops the lock when the program ends, also when it crashes, so a lock file left behind never blocks.
class YearLock {
public:
    YearLock() = default;
    ~YearLock() { release(); }
    YearLock(const YearLock&) = delete;
    YearLock& operator=(const YearLock&) = delete;

    // Takes the lock of `year` in `programFolder`, without waiting. False when another running program
    // holds it. Throws std::system_error when the lock file cannot be opened or created.
    bool acquire(const std::filesystem::path& programFolder, const std::string& year);
    // Gives the lock up (nothing when none is held). The lock file stays for the next open.
    void release();
    bool held() const { return fd_ >= 0; }

    // The lock file of `year`. A name too long for a file name of its own is cut and completed by a
    // checksum of the whole name, so that it stays one file per year.
    static std::filesystem::path lockFile(const std::filesystem::path& programFolder, const std::string& year);

private:
    int fd_ = -1;
};

}  // namespace vt
