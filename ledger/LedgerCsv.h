#pragma once
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vt {
class Dataset;
class Value;
}  // namespace vt

// The trial balance and the ledger's legs as comma-separated text for a spreadsheet: UTF-8 with a
// byte-order mark, lines ended by CR LF, fields quoted where they hold a comma, a quote or a line break
// (inner quotes doubled), amounts in their shortest exact form with "." whatever the locale, and a text
// that a spreadsheet would run as a formula written with a leading "'".
namespace vt::ledger {

inline constexpr const char* kTrialBalanceCsv = "Proefbalans.csv";
inline constexpr const char* kDetailCsv = "Detail.csv";

// A text field: with a leading "'" when it starts with "=", "+", "-" or "@", then quoted when needed.
std::string csvText(std::string_view text);
// A field of a stored value: an empty value gives an empty field, an amount its shortest exact form
// ("150", "150.5", "-1234.5678"), a date "yyyy/MM/dd", a whole number its digits, a text as csvText.
std::string csvValue(const Value& v);
// The first `n` characters of a UTF-8 text (characters, not bytes).
std::string firstCharacters(std::string_view text, size_t n);

// The file could not be written; the message is the system's. The earlier file, if any, is as it was.
class CsvWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file written under a temporary name beside its final name and renamed into place by commit(); until
// then, and when anything fails, the file of that name stays as it was. An existing file that cannot be
// written (read-only) is refused up front.
class CsvFile {
public:
    explicit CsvFile(std::filesystem::path path);
    ~CsvFile();
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    // One line of fields already in their CSV form, joined by "," and ended by CR LF.
    void line(std::string_view joined);
    void commit();

private:
    void fail(const std::string& what);

    std::filesystem::path path_, temp_;
    std::FILE* file_ = nullptr;
    std::vector<char> buffer_;  // the stream's buffer: freed after the stream is closed
};

// The column captions the headings take from the ledger window's grids.
struct CsvCaptions {
    std::string debit = "Debit";
    std::string credit = "Credit";
};

// "Proefbalans.csv": "TRIAL-BALANCE", "LBAcc,<debit>,<credit>,Account," and one line per account of
// `accounts` (GBRek, Debiet, Krediet and the first 20 characters of Rekening), as the dataset shows them
// from its first row on. The dataset's cursor ends on its last row.
void writeTrialBalanceCsv(const std::filesystem::path& path, Dataset& accounts, const CsvCaptions& captions);

// "Detail.csv": "TRANSACTIONS", "Period,Date,LBAcc,Pay Ref,Invoice,Details,<debit>,<credit>" and, for each
// account of `accounts` in its order, one line per leg of `legs` (its detail dataset): Periode, Datum,
// GBRek, BetaalVerw, Faktuur, Besonderhede, Debiet, Krediet. The accounts' cursor ends on its last row.
void writeDetailCsv(const std::filesystem::path& path, Dataset& accounts, Dataset& legs, const CsvCaptions& captions);

}  // namespace vt::ledger
