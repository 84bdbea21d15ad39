#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Posting.h"

namespace vt::capture {

// One journal row, a row of `Joernale`, as it is stored: a ledger leg as the user typed it.
struct JournalRow {
    int64_t nr = 0;                           // Nr
    std::optional<std::string> account;       // GBRek
    std::optional<int64_t> period;            // Periode
    std::optional<Date> date;                 // Datum
    std::optional<std::string> reference;     // BetaalVerw
    std::optional<std::string> invoice;       // Faktuur
    std::optional<std::string> description;   // Besonderhede
    std::optional<double> hoev;               // Hoev: on a VAT row, the VAT-inclusive amount of the entry
    std::optional<Money> debit;               // Debiet
    std::optional<Money> credit;              // Krediet
    std::optional<std::string> vatCode;       // ReconBTW: on a VAT row, the VAT code as typed
};

// The account whose rows are the journal's VAT legs: only there the VAT code and amount are carried over.
inline constexpr std::string_view kJournalVatAccount = "800/000";

// Every journal row in the window's order: by account, and within an account in the order stored.
std::vector<JournalRow> readJournalRows(Connection& db);

// Why a journal was refused, in the order the checks run.
enum class JournalRefusal {
    InvalidRow,       // an account or period not found, or a VAT row's code not in the VAT table
    Unbalanced,       // the debit and credit sides differ
    VatCodeNotWhole,  // a VAT row's code does not read as a whole number
};

struct JournalCheck {
    JournalRefusal refusal;
    std::optional<size_t> row;  // the failing row, where a row fails (not for the sides)
};

// The VAT code of a journal row as a key of the VAT table reads it: a number, blanks around it allowed
// ("1", " 2", "1."), whose value is a whole code; nullopt for anything else.
std::optional<int64_t> journalVatKey(const std::optional<std::string>& text);
// The VAT code as a whole number in its strict form (a sign and digits: "1", "01", "+3").
std::optional<int64_t> journalVatCode(const std::optional<std::string>& text);

// The checks of a journal before anything is written, in their order, each stopping at the first row
// that fails: every row's account in the chart, its period (an empty one fails) in the period table and,
// on a VAT row, its code in the VAT table; then the two sides, summed exactly as they will be stored (an
// empty side counts 0), equal to the last 0.0001; then every VAT row's code a whole number. nullopt when
// the journal may be posted.
std::optional<JournalCheck> checkJournal(const std::vector<JournalRow>& rows, const CodeTables& codes);

// The leg of one row: the row as it stands, both sides written (0 on the side without an amount), the
// VAT code (as its decimal number) and `Hoev` (0 when empty) on VAT rows only; a row without a date posts
// with the zero date.
Leg journalLeg(const JournalRow& row);

// Writes one leg per row in the given order and deletes every row from `Joernale`. Runs inside the
// posting's transaction (runPosting).
void writeJournal(LedgerWriter& writer, const std::vector<JournalRow>& rows);

}  // namespace vt::capture
