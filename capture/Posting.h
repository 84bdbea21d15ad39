#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Date.h"
#include "Money.h"
#include "VatBasis.h"

namespace vt {
class Connection;
}

namespace vt::capture {

// One leg of the ledger, a row of `Transaksies`, as a posting writes it. Every field is NULL (nullopt) or a
// value, so that "0 on one side, NULL on the other" can be said; `Nr` is numbered by the database and
// `Kontrole` stays empty.
struct Leg {
    std::optional<std::string> account;      // GBRek
    std::optional<int64_t> period;           // Periode
    std::optional<Date> date;                // Datum
    std::optional<std::string> reference;    // BetaalVerw
    std::optional<std::string> invoice;      // Faktuur
    std::optional<std::string> description;  // Besonderhede
    std::optional<double> hoev;              // Hoev
    std::optional<Money> debit;              // Debiet
    std::optional<Money> credit;             // Krediet
    std::optional<std::string> recon;        // ReconBTW: the VAT code on a VAT leg, "1" on a reconciled contra leg
    std::optional<std::string> document;     // FaktuurLocation: the posted document's file

    bool operator==(const Leg&) const = default;
};

// A cash-flow record, a row of `KvDetail`: what a line paid or received, under its cash-flow code.
struct CashFlowRecord {
    std::optional<Date> date;                // Datum
    std::optional<std::string> code;         // KvRek
    std::optional<Money> amount;             // Bedrag
    std::optional<std::string> description;  // Beskrywing
    std::optional<std::string> reference;    // Verw
    std::optional<std::string> invoice;      // Faktuur

    bool operator==(const CashFlowRecord&) const = default;
};

// A cost record, a row of `CostDetail`: the exclusive amount of a line under its cost code.
struct CostRecord {
    std::optional<std::string> code;         // KosteKode
    std::optional<int64_t> period;           // Periode
    std::optional<Date> date;                // Datum
    std::optional<std::string> reference;    // Verw
    std::optional<std::string> invoice;      // Faktuur
    std::optional<Money> debit;              // Debiet
    std::optional<Money> credit;             // Krediet
    std::optional<std::string> description;  // Besonderhede

    bool operator==(const CostRecord&) const = default;
};

// A VAT-inclusive amount split by a rate in percent. The exclusive amount is worked out in double
// precision and rounded where its money column stores it; the VAT is the inclusive amount less that stored
// exclusive amount, exactly, so that the legs of a line always add up to its amount.
struct VatSplit {
    Money inclusive;
    Money exclusive;
    Money vat;
    // The exclusive amount equalled the inclusive one before any rounding (rate 0, or amount 0): the VAT
    // leg then still stands, with a stored 0 on its side.
    bool zeroVat = false;
};
VatSplit splitInclusive(Money inclusive, double rate);

// The codes a posting looks up, read from the year database as they are stored at the moment of reading,
// so that codes added while a capture window was open count: accounts (`Kodelys`), periods (`Periodes`),
// VAT codes with their rates (`BTWTipes`), cash-flow codes (`KVRek`) and cost codes (`CostRek`). Codes are
// compared exactly, as the key look-ups of the tables compare them.
class CodeTables {
public:
    static CodeTables read(Connection& db);
    // The same for only the codes named, each looked up by its key: a posting of a few lines then reads a few
    // rows, however long the chart of accounts is. Codes not named read as absent.
    static CodeTables readOnly(Connection& db, const std::vector<std::string>& accounts,
                               const std::vector<int64_t>& periods, const std::vector<int64_t>& vatCodes);

    bool hasAccount(const std::string& account) const { return accounts_.count(account) > 0; }
    bool hasPeriod(int64_t period) const { return periods_.count(period) > 0; }
    // The rate in percent of a VAT code (an empty rate reads 0); nullopt when there is no such code.
    std::optional<double> vatRate(int64_t code) const;
    bool hasCashFlowCode(const std::string& code) const { return cashFlowCodes_.count(code) > 0; }
    bool hasCostCode(const std::string& code) const { return costCodes_.count(code) > 0; }

private:
    std::unordered_set<std::string> accounts_;
    std::unordered_set<int64_t> periods_;
    std::unordered_map<int64_t, double> vatRates_;
    std::unordered_set<std::string> cashFlowCodes_;
    std::unordered_set<std::string> costCodes_;
};

enum class Side { Debit, Credit };
inline Side otherSide(Side s) { return s == Side::Debit ? Side::Credit : Side::Debit; }

// What the side of a leg that carries no amount holds.
enum class EmptySide { Null, Zero };
// What a kind of leg writes in `Hoev`: 1, the line's VAT-inclusive amount, nothing, or the line's quantity.
enum class HoevRule { One, Inclusive, Empty, Quantity };
// When a line gets the VAT release leg on the provision account: under payment basis for debtor and creditor
// accounts (the payment-basis rule), or never. A document's VAT instead stands on the provision account
// itself under payment basis, with no release leg, until the document is paid.
enum class ReleaseLeg { PaymentBasisRule, Never, VatOnProvisionUnderPaymentBasis };
// When a line gets a side record: when its code is in its table as stored now, whenever the line has a code,
// or never.
enum class SideRecordRule { ExistingCode, AnyCode, Never };
// How a line's VAT is found: split out of its VAT-inclusive amount, or its exclusive amount times the rate
// (a document's lines, whose subtotal is known).
enum class VatRule { SplitInclusive, RateOfExclusive };

// What a posting may change in the shared rules; the defaults are the bank batch's.
struct LegRules {
    std::string vatAccount = "800/000";
    std::string releaseAccount = "801/000";
    ReleaseLeg release = ReleaseLeg::PaymentBasisRule;
    EmptySide emptySide = EmptySide::Null;
    HoevRule accountHoev = HoevRule::One;
    HoevRule vatHoev = HoevRule::Inclusive;
    SideRecordRule cashFlowRecord = SideRecordRule::ExistingCode;
    SideRecordRule costRecord = SideRecordRule::ExistingCode;
    VatRule vat = VatRule::SplitInclusive;
    // The posted document's file, kept in every leg's `FaktuurLocation`.
    std::optional<std::string> document;
};

// Whether the payment-basis rule can touch an account: its first three characters are "600" (debtors) or
// "700" (creditors), the control accounts included.
bool isDebtorOrCreditor(std::string_view account);

// A captured line as the shared rules see it, whatever window captured it. The window composes the
// descriptions: the account leg usually names the account on the other side of the entry.
struct CapturedLine {
    std::optional<std::string> account;      // the line's own account
    Side side = Side::Debit;                 // where the account leg stands; the VAT leg stands beside it
    std::optional<int64_t> period;
    std::optional<Date> date;
    std::optional<std::string> reference;
    std::optional<std::string> invoice;
    std::optional<std::string> accountText;  // the account leg's description
    std::optional<std::string> description;  // the line's own text: the VAT legs' and the side records'
    std::optional<int64_t> vatCode;
    Money inclusive;
    std::optional<std::string> cashFlowCode;
    std::optional<std::string> costCode;
    Money exclusive;                   // the amount without VAT, where VatRule::RateOfExclusive finds the VAT
    std::optional<double> quantity;    // the account leg's `Hoev` under HoevRule::Quantity
};

// What one captured line writes, in the order it is written: the account leg, the VAT leg, the VAT release
// leg where the payment-basis rule applies; then the cash-flow record and the cost record where they apply.
struct LinePosting {
    VatSplit split;
    std::vector<Leg> legs;
    std::optional<CashFlowRecord> cashFlow;
    std::optional<CostRecord> cost;
};

// The legs and side records of one line. A VAT code that is not in `BTWTipes` counts as rate 0 (the
// posting's check has refused such lines before anything is written). The account leg carries the
// exclusive amount; under the payment-basis rule it carries the inclusive amount and the VAT leg gets its
// counterpart on the provision account. The VAT leg's side is always written, as 0 when the VAT is zero,
// so that reports can tell on which side a zero VAT leg stands. The cash-flow record carries the inclusive
// amount with its own sign, the cost record the exclusive amount on the line's side, whatever the basis.
LinePosting postingOfLine(const CapturedLine& line, const CodeTables& codes, VatBasis basis,
                          const LegRules& rules = {});

// Appends legs and side records with prepared statements and bound values; it never reads the ledger.
// A text longer than its column is cut to the column (a leg's reference and invoice number to 15
// characters, its description to 60), an empty text is stored as NULL, money with its four decimals.
// Rows belong to the transaction the caller holds (runPosting holds one).
class LedgerWriter {
public:
    explicit LedgerWriter(Connection& db) : db_(db) {}

    void append(const Leg& leg);
    void append(const CashFlowRecord& record);
    void append(const CostRecord& record);
    // Every row of the line in its order of writing.
    void write(const LinePosting& posting);
    // Deletes a captured line, found by its `Nr`, from its capture table (`Bondel`, `Joernale`).
    void removeLine(std::string_view table, int64_t nr);
    // Deletes the captured lines whose `keyColumn` (an SQL column such as `rowid` or `"Nr"`) is one of
    // `keys`, one statement for them all.
    void removeLines(std::string_view table, std::string_view keyColumn, const std::vector<int64_t>& keys);

    Connection& connection() { return db_; }

private:
    Connection& db_;
};

// How a posting ended.
enum class PostingOutcome {
    Declined,  // the question was not answered Yes: nothing was written
    Refused,   // a line failed the check: nothing was written
    Posted,    // every row was written and committed
    Failed,    // the database refused a row: everything was rolled back and the error shown
};

// The steps every posting takes, in this order.
struct PostingSteps {
    // The Yes/No question, asked before anything is locked; only Yes goes on.
    std::function<bool()> confirm;
    // Every line against the codes as stored now; false at the first line that fails (the caller keeps
    // which one it was).
    std::function<bool(const CodeTables&)> check;
    // Tells the user which line failed the check, once the transaction has ended.
    std::function<void()> refused;
    // The legs and side records of every line, the contra legs, and the removal of the captured lines.
    std::function<void(LedgerWriter&, const CodeTables&)> write;
    // Shows the database's error, once everything has been rolled back.
    std::function<void(const std::string&)> failed;
};

// Asks, then reads the codes, checks, writes and removes inside one transaction: a posting is all or
// nothing. A database error rolls everything back, is handed to `failed` and leaves the captured lines as
// they were. No message is shown while the transaction holds the database.
PostingOutcome runPosting(Connection& db, const PostingSteps& steps);

// `text` cut to at most `width` characters (UTF-8 code points, never half of one).
std::string cutToWidth(std::string_view text, int width);

}  // namespace vt::capture
