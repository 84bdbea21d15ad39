#pragma once
#include <filesystem>

namespace vt {

// What a generated year looks like. The same YearSpec always gives the same rows.
struct YearSpec {
    int legs = 10000;       // rows of Transaksies, exactly
    int accounts = 300;     // rows of Kodelys; about 1000 suits years of 100k legs and more
    unsigned seed = 1;
    int firstYear = 2024;   // period 1 is March of this year, period 12 February of the next
};

// Writes a complete year database at dbFile (replacing any file there): every table of a year, a chart
// of accounts, the VAT codes 0 and 1, the periods 0 to 12, one company row and a ledger of balanced
// entries as the postings write them. Throws std::runtime_error when the file cannot be written.
void generateYear(const std::filesystem::path& dbFile, const YearSpec& spec);

}  // namespace vt
