/*
 * Works out what a captured line writes and puts it in the year database as one unit. runPosting
 * sets the order: the question first, then a transaction in which the codes are read, checked
 * against and handed to the caller's write step with a LedgerWriter. postingOfLine only
 * calculates, from the line, the codes and the rules, and touches no database; LedgerWriter turns
 * its result into rows. Database errors travel up as DatabaseError, and runPosting turns them into
 * an outcome.
 */
#include "Posting.h"

#include <sqlite3.h>

#include <array>
#include <cstddef>

#include "Connection.h"
#include "Errors.h"
#include "Schema.h"

namespace vt::capture {

namespace {

// The bytes of `text` that its first `width` characters take (all of it when width <= 0).
size_t widthBytes(std::string_view text, int width) {
    if (width <= 0) return text.size();
    // The cut falls where the character after the last allowed one starts: "éa" at width 1 returns
    // 2, the two bytes of "é".
    int chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A byte that does not continue a character starts one.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == width) return i;
    }
    return text.size();
}

}  // namespace

std::string cutToWidth(std::string_view text, int width) { return std::string(text.substr(0, widthBytes(text, width))); }

// ------------------------------------------------------------------------------------------- the split

VatSplit splitInclusive(Money inclusive, double rate) {
    VatSplit s;
    s.inclusive = inclusive;
    // 100.00 at 15 percent gives 86.95652..., stored as 86.9565, which leaves 13.0435 as VAT.
    const double exclusive = inclusive.toDouble() / ((100.0 + rate) / 100.0);
    // Compared before rounding, so a tiny amount whose VAT rounds away is not marked: 0.0001 at 15
    // percent has a stored VAT of 0 but zeroVat stays false.
    s.zeroVat = exclusive == inclusive.toDouble();
    s.exclusive = s.zeroVat ? inclusive : Money::fromDouble(exclusive);
    s.vat = inclusive - s.exclusive;
    return s;
}

bool isDebtorOrCreditor(std::string_view account) {
    // A text shorter than three characters yields what there is and simply does not match.
    const std::string_view group = account.substr(0, 3);
    return group == "600" || group == "700";
}

// ------------------------------------------------------------------------------------------- the codes

namespace {

// Finalizes on every way out of readColumns, also when the row callback or the final check throws.
struct Statement {
    sqlite3_stmt* st;
    ~Statement() { sqlite3_finalize(st); }
};

// Every non-empty value of one column of a table, handed over as text or as an integer.
template <typename Row>
void readColumns(Connection& db, const std::string& sql, Row row) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw DatabaseError(std::string(sqlite3_errmsg(db.handle())) + " [" + sql + "]");
    Statement fin{st};
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // Only the first column is tested. A VAT code whose rate is NULL is still handed over, and
        // its rate reads as 0.0.
        if (sqlite3_column_type(st, 0) == SQLITE_NULL) continue;
        row(st);
    }
    if (rc != SQLITE_DONE) throw DatabaseError(std::string(sqlite3_errmsg(db.handle())) + " [" + sql + "]");
}

// The text is fetched before its length: sqlite3_column_text may convert the value, and
// sqlite3_column_bytes then counts the converted bytes.
std::string columnText(sqlite3_stmt* st, int i) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, i))) : std::string();
}

}  // namespace

CodeTables CodeTables::read(Connection& db) {
    if (!db.connected()) throw DatabaseError("The year database is not open");
    CodeTables c;
    readColumns(db, "SELECT \"GBRek\" FROM \"Kodelys\"", [&](sqlite3_stmt* st) { c.accounts_.insert(columnText(st, 0)); });
    readColumns(db, "SELECT \"PeriodeNr\" FROM \"Periodes\"",
                [&](sqlite3_stmt* st) { c.periods_.insert(sqlite3_column_int64(st, 0)); });
    readColumns(db, "SELECT \"BTWKode\", \"Persentasie\" FROM \"BTWTipes\"", [&](sqlite3_stmt* st) {
        // emplace keeps the first rate if a code comes up twice.
        c.vatRates_.emplace(sqlite3_column_int64(st, 0), sqlite3_column_double(st, 1));
    });
    readColumns(db, "SELECT \"KVRek\" FROM \"KVRek\"", [&](sqlite3_stmt* st) { c.cashFlowCodes_.insert(columnText(st, 0)); });
    readColumns(db, "SELECT \"Kode\" FROM \"CostRek\"", [&](sqlite3_stmt* st) { c.costCodes_.insert(columnText(st, 0)); });
    return c;
}

// Cash-flow and cost codes are not loaded here, so hasCashFlowCode and hasCostCode answer false on
// the result. Under SideRecordRule::ExistingCode, postingOfLine then writes no side records.
CodeTables CodeTables::readOnly(Connection& db, const std::vector<std::string>& accounts,
                                const std::vector<int64_t>& periods, const std::vector<int64_t>& vatCodes) {
    if (!db.connected()) throw DatabaseError("The year database is not open");
    CodeTables c;
    auto lookUp = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& bindKey,
                      const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = db.prepare(sql);
        bindKey(st);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
        // The error text is saved first, then the statement is reset and its bindings cleared on
        // success and failure alike, so the next key starts from a clean statement.
        const std::string why = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db.handle());
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        if (!why.empty()) throw DatabaseError(why + " [" + sql + "]");
    };
    // A code already found is not looked up again when the list repeats it; one that was absent
    // is.
    for (const std::string& a : accounts)
        if (!c.accounts_.count(a))
            lookUp("SELECT \"GBRek\" FROM \"Kodelys\" WHERE \"GBRek\" = ?",
                   [&](sqlite3_stmt* st) { sqlite3_bind_text(st, 1, a.data(), static_cast<int>(a.size()), SQLITE_TRANSIENT); },
                   [&](sqlite3_stmt* st) { c.accounts_.insert(columnText(st, 0)); });
    for (int64_t p : periods)
        if (!c.periods_.count(p))
            lookUp("SELECT \"PeriodeNr\" FROM \"Periodes\" WHERE \"PeriodeNr\" = ?",
                   [&](sqlite3_stmt* st) { sqlite3_bind_int64(st, 1, p); },
                   [&](sqlite3_stmt* st) { c.periods_.insert(sqlite3_column_int64(st, 0)); });
    for (int64_t v : vatCodes)
        if (!c.vatRates_.count(v))
            lookUp("SELECT \"BTWKode\", \"Persentasie\" FROM \"BTWTipes\" WHERE \"BTWKode\" = ?",
                   [&](sqlite3_stmt* st) { sqlite3_bind_int64(st, 1, v); },
                   [&](sqlite3_stmt* st) { c.vatRates_.emplace(sqlite3_column_int64(st, 0), sqlite3_column_double(st, 1)); });
    return c;
}

std::optional<double> CodeTables::vatRate(int64_t code) const {
    const auto it = vatRates_.find(code);
    if (it == vatRates_.end()) return std::nullopt;
    return it->second;
}

// ------------------------------------------------------------------------------------ one line's rows

namespace {

// The quantity matters only under HoevRule::Quantity, and a line without one leaves the field
// empty.
std::optional<double> hoevOf(HoevRule rule, Money inclusive, std::optional<double> quantity) {
    switch (rule) {
        case HoevRule::One: return 1.0;
        case HoevRule::Inclusive: return inclusive.toDouble();
        case HoevRule::Quantity: return quantity;
        case HoevRule::Empty: break;
    }
    return std::nullopt;
}

// Sets both sides each time, so calling it on a copied leg leaves nothing behind from the earlier
// side. An amount of 0 is still written as a value: on the debit side with EmptySide::Null the leg
// gets debit 0 and credit NULL.
void putAmount(Leg& leg, Side side, Money amount, EmptySide empty) {
    const std::optional<Money> other = empty == EmptySide::Zero ? std::optional<Money>(Money()) : std::nullopt;
    leg.debit = side == Side::Debit ? std::optional<Money>(amount) : other;
    leg.credit = side == Side::Credit ? std::optional<Money>(amount) : other;
}

// The member pointer lets cash-flow and cost codes share one test. SideRecordRule::Never falls
// through to false.
bool wanted(SideRecordRule rule, const std::optional<std::string>& code,
            bool (CodeTables::*exists)(const std::string&) const, const CodeTables& codes) {
    if (rule == SideRecordRule::AnyCode) return code && !code->empty();
    return rule == SideRecordRule::ExistingCode && code && (codes.*exists)(*code);
}

}  // namespace

// With the default rules, 115.00 inclusive at 15 percent on the debit side of "600/001" gives,
// under payment basis, 115 debit on the account, 15 debit on "800/000" and 15 credit on "801/000".
// Under another basis it gives 100 debit and 15 debit. Both add up to 115, so a contra entry for
// the inclusive amount balances either way.
LinePosting postingOfLine(const CapturedLine& line, const CodeTables& codes, VatBasis basis, const LegRules& rules) {
    LinePosting p;
    const double rate = line.vatCode ? codes.vatRate(*line.vatCode).value_or(0.0) : 0.0;
    // Here the exclusive amount is the given one: 100.00 at 15 percent gives VAT 15 and inclusive
    // 115. The inclusive amount is added up from the other two, so the three agree, and
    // line.inclusive is not used. zeroVat is judged from the resulting VAT, not from an unrounded
    // figure.
    if (rules.vat == VatRule::RateOfExclusive) {
        p.split.exclusive = line.exclusive;
        p.split.vat = line.exclusive.times(rate / 100.0);
        p.split.inclusive = p.split.exclusive + p.split.vat;
        p.split.zeroVat = p.split.vat.isZero();
    } else {
        p.split = splitInclusive(line.inclusive, rate);
    }
    // The two flags can't both be true, as rules.release holds one value. Either the single VAT
    // leg moves to the provision account, or it stays on the VAT account and gets a counterpart.
    const bool vatOnProvision = rules.release == ReleaseLeg::VatOnProvisionUnderPaymentBasis && basis == VatBasis::Payment;
    const bool release = rules.release == ReleaseLeg::PaymentBasisRule && basis == VatBasis::Payment &&
                         line.account && isDebtorOrCreditor(*line.account);

    // What all legs of the line share. Account, description, `Hoev` and amounts are set on each
    // copy.
    Leg common;
    common.period = line.period;
    common.date = line.date;
    common.reference = line.reference;
    common.invoice = line.invoice;
    common.document = rules.document;

    Leg account = common;
    account.account = line.account;
    account.description = line.accountText;
    account.hoev = hoevOf(rules.accountHoev, p.split.inclusive, line.quantity);
    putAmount(account, line.side, release ? p.split.inclusive : p.split.exclusive, rules.emptySide);
    p.legs.push_back(std::move(account));

    Leg vat = common;
    vat.account = vatOnProvision ? rules.releaseAccount : rules.vatAccount;
    vat.description = line.description;
    vat.hoev = hoevOf(rules.vatHoev, p.split.inclusive, line.quantity);
    // Stored whenever the line has a code, also at rate 0, so a zero VAT leg still names its code.
    if (line.vatCode) vat.recon = std::to_string(*line.vatCode);
    putAmount(vat, line.side, p.split.vat, rules.emptySide);
    if (release) {
        // Copied before `vat` is moved into the list, since a moved-from leg would have lost its
        // texts. The copy keeps the VAT leg's description, `Hoev` and code, and only account and
        // side change.
        Leg provision = vat;
        provision.account = rules.releaseAccount;
        putAmount(provision, otherSide(line.side), p.split.vat, rules.emptySide);
        p.legs.push_back(std::move(vat));
        p.legs.push_back(std::move(provision));
    } else {
        p.legs.push_back(std::move(vat));
    }

    if (wanted(rules.cashFlowRecord, line.cashFlowCode, &CodeTables::hasCashFlowCode, codes)) {
        CashFlowRecord kv;
        kv.date = line.date;
        kv.code = line.cashFlowCode;
        kv.amount = p.split.inclusive;
        kv.description = line.description;
        kv.reference = line.reference;
        kv.invoice = line.invoice;
        p.cashFlow = std::move(kv);
    }
    if (wanted(rules.costRecord, line.costCode, &CodeTables::hasCostCode, codes)) {
        // The side without an amount stays NULL in a cost record; rules.emptySide applies to the
        // legs only.
        CostRecord cost;
        cost.code = line.costCode;
        cost.period = line.period;
        cost.date = line.date;
        cost.reference = line.reference;
        cost.invoice = line.invoice;
        (line.side == Side::Debit ? cost.debit : cost.credit) = p.split.exclusive;
        cost.description = line.description;
        p.cost = std::move(cost);
    }
    return p;
}

// ------------------------------------------------------------------------------------------ the writer

namespace {

// One INSERT of named columns into a year table, with each column's width taken from the table's
// description, so that the writer cuts texts exactly where the columns end.
template <size_t N>
class Insert {
public:
    Insert(const char* table, std::array<const char*, N> columns) {
        const TableDef* def = findYearTable(table);
        sql_ = "INSERT INTO " + quoteIdent(table) + " (";
        std::string marks;
        for (size_t i = 0; i < N; ++i) {
            const ColumnDef* c = def ? def->column(columns[i]) : nullptr;
            // Width 0 means no cut in widthBytes. It stands for columns that are not text and for
            // a table or column without a description.
            widths_[i] = c && c->kind == FieldKind::Text ? c->width : 0;
            sql_ += (i ? ", " : "") + quoteIdent(columns[i]);
            marks += i ? ", ?" : "?";
        }
        sql_ += ") VALUES (" + marks + ")";
    }

    sqlite3_stmt* prepare(Connection& db) const { return db.prepare(sql_); }
    // Takes the position as SQLite numbers parameters, from 1, so append can use the same number
    // for the bind and the width.
    int width(int column) const { return widths_[static_cast<size_t>(column - 1)]; }

private:
    std::string sql_;
    std::array<int, N> widths_{};
};

void bind(sqlite3_stmt* st, int i, const std::optional<std::string>& text, int width) {
    if (!text || text->empty()) {
        sqlite3_bind_null(st, i);
        return;
    }
    // The length passed is in bytes and ends on a whole character.
    sqlite3_bind_text(st, i, text->data(), static_cast<int>(widthBytes(*text, width)), SQLITE_TRANSIENT);
}

void bind(sqlite3_stmt* st, int i, std::optional<int64_t> v) {
    if (v) sqlite3_bind_int64(st, i, *v); else sqlite3_bind_null(st, i);
}

void bind(sqlite3_stmt* st, int i, std::optional<double> v) {
    if (v) sqlite3_bind_double(st, i, *v); else sqlite3_bind_null(st, i);
}

// Whole amounts as integers, others with their four decimals, as every money column stores them.
void bind(sqlite3_stmt* st, int i, std::optional<Money> m) { bindMoney(st, i, m); }

void bind(sqlite3_stmt* st, int i, const std::optional<Date>& d) {
    if (!d || d->isNull()) {
        sqlite3_bind_null(st, i);
        return;
    }
    // `iso` is gone when this function returns, before the statement runs, so SQLite must take its
    // own copy (SQLITE_TRANSIENT).
    const std::string iso = d->toIso();
    sqlite3_bind_text(st, i, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
}

// Steps a bound statement once and leaves it ready for new values. Clearing the bindings keeps a
// value of one row from slipping into the next, and the message is taken before the reset.
void run(Connection& db, sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        const std::string msg = sqlite3_errmsg(db.handle());
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        throw DatabaseError(msg);
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
}

// The column order is the bind order in append(const Leg&): `Hoev` stands seventh and is bound as
// 7. Moving a column here means renumbering both the binds and the widths there.
const Insert<11>& legInsert() {
    static const Insert<11> ins("Transaksies", {"GBRek", "Periode", "Datum", "BetaalVerw", "Faktuur", "Besonderhede",
                                                "Hoev", "Debiet", "Krediet", "ReconBTW", "FaktuurLocation"});
    return ins;
}

// Ordered as append(const CashFlowRecord&) binds its values, with the date first and the code
// second.
const Insert<6>& cashFlowInsert() {
    static const Insert<6> ins("KvDetail", {"Datum", "KvRek", "Bedrag", "Beskrywing", "Verw", "Faktuur"});
    return ins;
}

// The description stands last here, unlike in the ledger legs, and is bound as 8.
const Insert<8>& costInsert() {
    static const Insert<8> ins("CostDetail",
                               {"KosteKode", "Periode", "Datum", "Verw", "Faktuur", "Debiet", "Krediet", "Besonderhede"});
    return ins;
}

}  // namespace

void LedgerWriter::append(const Leg& leg) {
    const auto& ins = legInsert();
    sqlite3_stmt* st = ins.prepare(db_);
    bind(st, 1, leg.account, ins.width(1));
    bind(st, 2, leg.period);
    bind(st, 3, leg.date);
    bind(st, 4, leg.reference, ins.width(4));
    bind(st, 5, leg.invoice, ins.width(5));
    bind(st, 6, leg.description, ins.width(6));
    bind(st, 7, leg.hoev);
    bind(st, 8, leg.debit);
    bind(st, 9, leg.credit);
    bind(st, 10, leg.recon, ins.width(10));
    bind(st, 11, leg.document, ins.width(11));
    run(db_, st);
}

void LedgerWriter::append(const CashFlowRecord& r) {
    const auto& ins = cashFlowInsert();
    sqlite3_stmt* st = ins.prepare(db_);
    bind(st, 1, r.date);
    bind(st, 2, r.code, ins.width(2));
    bind(st, 3, r.amount);
    bind(st, 4, r.description, ins.width(4));
    bind(st, 5, r.reference, ins.width(5));
    bind(st, 6, r.invoice, ins.width(6));
    run(db_, st);
}

void LedgerWriter::append(const CostRecord& r) {
    const auto& ins = costInsert();
    sqlite3_stmt* st = ins.prepare(db_);
    bind(st, 1, r.code, ins.width(1));
    bind(st, 2, r.period);
    bind(st, 3, r.date);
    bind(st, 4, r.reference, ins.width(4));
    bind(st, 5, r.invoice, ins.width(5));
    bind(st, 6, r.debit);
    bind(st, 7, r.credit);
    bind(st, 8, r.description, ins.width(8));
    run(db_, st);
}

// Opens no transaction of its own. If a row fails, the exception leaves the earlier rows of the
// line to the caller's transaction to undo.
void LedgerWriter::write(const LinePosting& p) {
    for (const Leg& leg : p.legs) append(leg);
    if (p.cashFlow) append(*p.cashFlow);
    if (p.cost) append(*p.cost);
}

// An `Nr` that is not in the table deletes nothing and raises no error.
void LedgerWriter::removeLine(std::string_view table, int64_t nr) {
    sqlite3_stmt* st = db_.prepare("DELETE FROM " + quoteIdent(table) + " WHERE \"Nr\" = ?");
    sqlite3_bind_int64(st, 1, nr);
    run(db_, st);
}

// `keyColumn` goes into the SQL as given, so that both `rowid` and "Nr" work; a name that needs
// quotes must arrive with them. An empty list of keys deletes nothing.
void LedgerWriter::removeLines(std::string_view table, std::string_view keyColumn, const std::vector<int64_t>& keys) {
    sqlite3_stmt* st = db_.prepare("DELETE FROM " + quoteIdent(table) + " WHERE " + std::string(keyColumn) + " = ?");
    for (const int64_t key : keys) {
        sqlite3_bind_int64(st, 1, key);
        run(db_, st);
    }
}

// ----------------------------------------------------------------------------------------- the posting

PostingOutcome runPosting(Connection& db, const PostingSteps& steps) {
    // A missing question counts as Yes. It comes before the transaction, so the database is not
    // held while the user thinks.
    if (steps.confirm && !steps.confirm()) return PostingOutcome::Declined;
    bool passed = true;
    try {
        Transaction tx(db);
        // Read inside the transaction, so the check and the write step work from the same set of
        // codes.
        const CodeTables codes = CodeTables::read(db);
        // Without a check step the posting goes ahead. A failed one skips both the writing and the
        // commit, and the outcome is reported further down.
        passed = !steps.check || steps.check(codes);
        if (passed) {
            LedgerWriter writer(db);
            if (steps.write) steps.write(writer, codes);
            tx.commit();
        }
    } catch (const DatabaseError& e) {
        // `tx` was destroyed while the exception left the try block, so the message appears after
        // the transaction has ended. Exceptions of other types are not caught here and go on to
        // the caller.
        if (steps.failed) steps.failed(e.what());
        return PostingOutcome::Failed;
    }
    // Handled outside the try block for the same reason: `refused` may show a message and wait for
    // the user.
    if (!passed) {
        if (steps.refused) steps.refused();
        return PostingOutcome::Refused;
    }
    return PostingOutcome::Posted;
}

}  // namespace vt::capture
