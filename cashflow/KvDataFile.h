#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vt {
class Connection;
}

namespace vt::cashflow {

// The planning values at the head of a cash-flow data file, as the planning program reads them.
struct SkvHeader {
    std::string company;      // UTF-8; written in Windows-1252, cut to 50 characters
    int32_t startMonth = 0;   // 0 = January ... 11 = December
    int32_t startYear = 0;
    int32_t count = 0;        // the number of account records; the writer sets it
    double interestReceived = 0;
    double interestPaid = 0;
    double bankLimit = 0;
};

// One cash-flow account with its thirteen month amounts (slot 1 at index 0).
struct SkvAccount {
    std::string code;  // UTF-8; cut to 7 characters when written
    std::string name;  // UTF-8; cut to 50 characters when written
    std::array<double, 13> amounts{};
};

inline constexpr int kSkvHeaderSize = 88;
inline constexpr int kSkvRecordSize = 168;

// Windows-1252 bytes of a UTF-8 text; a character that code page lacks becomes "?".
std::string toWindows1252(std::string_view utf8);
// The UTF-8 text of Windows-1252 bytes; the five bytes the code page leaves unassigned become "?".
std::string fromWindows1252(std::string_view bytes);

// The whole file: the header (with `header.count` replaced by the number of accounts) and every account
// in the given order, each field written byte by byte, little-endian, unused bytes zero.
std::string encodeSkv(const SkvHeader& header, const std::vector<SkvAccount>& accounts);

// A file taken apart after checking all of it: at least a header, a count not below zero, exactly the size
// the count promises, every length byte within its field, codes neither empty nor repeated. When a check
// fails `error` tells which and nothing else is filled.
struct SkvContents {
    std::string error;
    SkvHeader header;
    std::vector<SkvAccount> accounts;
};
SkvContents decodeSkv(std::string_view bytes);

// Writes the month totals of the year's cash-flow detail to `path`: one record per row of KVRek in the
// order the rows were added, slot k the exact sum of the Bedrag of the account's rows dated in the k-th
// month counted from the planning start (1 to 12; slot 13 stays 0), made a double once. Rows without a date
// or on a code not in KVRek (matched exactly) are left out. The file is written beside the target under a
// temporary name and renamed over it only when complete. Returns an empty text, or the message that says
// why nothing was written (an existing file is then untouched).
std::string exportCashFlowFile(Connection& year, const SkvHeader& planning, const std::string& path);

// Replaces KVRek by the codes and names of the file at `path` (names cut to the 30 characters of
// Rekening), in one transaction, after the whole file has been checked. Returns an empty text, or
// "Invalid cash flow file: " and the reason; KVRek is then unchanged.
std::string importCashFlowAccounts(Connection& year, const std::string& path);

}  // namespace vt::cashflow
