/*
 * Rewrites the legs in Transaksies in bulk: summing them into one leg per account, deriving their
 * period from their date, deleting them by period, or moving them to another account. The
 * functions that write open a Transaction before their first change and commit after their last,
 * so an exception on the way skips the commit. The MeetsDetail functions only read, and build
 * their condition from the same text as the matching writer, so the question and the command see
 * the same legs. Statements run through Query, and amounts are added with range checks that throw.
 */
#include "LedgerMaintenance.h"

#include <sqlite3.h>

#include <map>

#include "Account.h"
#include "CellLoader.h"
#include "Connection.h"
#include "Errors.h"
#include "KodelysUnit.h"
#include "Money.h"

namespace vt::ledger {

namespace {

using OptMoney = std::optional<Money>;

// A kept statement of the connection, reset and cleared however its use ends.
class Query {
public:
    Query(Connection& db, const std::string& sql) : st_(db.prepare(sql)) {}
    ~Query() {
        // Needed because callers such as exists() stop at the first row, and a statement left in
        // mid-step keeps its read open. The bindings are cleared separately, since sqlite3_reset
        // leaves them in place.
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    // Two copies would share one statement, and the end of the first would reset it while the
    // other was still stepping.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    sqlite3_stmt* get() const { return st_; }
    void bind(int i, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite take its own copy, as callers pass temporaries, such as
        // the result of consolidationKey(), that are gone once the bind returns.
        sqlite3_bind_text(st_, i, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, int64_t v) { sqlite3_bind_int64(st_, i, v); }
    void bindNull(int i) { sqlite3_bind_null(st_, i); }
    void bindMoney(int i, OptMoney m) { vt::bindMoney(st_, i, m); }
    // True while the statement yields rows.
    bool row() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        // Every result other than a row or the end becomes an exception, which carries a caller
        // past its commit.
        if (rc != SQLITE_DONE) throw DatabaseError(sqlite3_errmsg(sqlite3_db_handle(st_)));
        return false;
    }
    // Runs a statement that returns no rows, and makes it ready for the next bindings.
    void run() {
        row();
        // The bound values survive this reset, so a loop has to bind every parameter again on each
        // round, null included.
        sqlite3_reset(st_);
    }

private:
    sqlite3_stmt* st_;
};

// Reads an amount by the type SQLite stored in this row, since one column can hold integers, reals
// and text side by side. Null and text of nothing but spaces mean no amount. A value that does not
// convert breaks out of the switch to the throw below, which names the leg by column 0, so the
// query has to select "Nr" first.
OptMoney moneyOf(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
        case SQLITE_NULL: return std::nullopt;
        case SQLITE_INTEGER:
            if (auto m = Money::tryFromWhole(sqlite3_column_int64(st, c))) return m;
            break;
        case SQLITE_FLOAT:
            if (auto u = moneyUnitsFromReal(sqlite3_column_double(st, c))) return Money::fromUnits(*u);
            break;
        default: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            const std::string_view text(t ? t : "");
            if (text.find_first_not_of(" ") == std::string_view::npos) return std::nullopt;
            if (auto m = Money::parse(text)) return m;
            break;
        }
    }
    throw StoredValueError("Transaksies: an amount that is no amount of money in leg " +
                           std::to_string(sqlite3_column_int64(st, 0)));
}

// Tries the text as a date serial first and as a written date second. A numeric column works too,
// because SQLite turns it into text on request: a stored 45000 arrives as "45000".
std::optional<Date> dateOf(sqlite3_stmt* st, int c) {
    if (sqlite3_column_type(st, c) == SQLITE_NULL) return std::nullopt;
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    const std::string_view text(t ? t : "");
    int32_t serial = 0;
    if (parseDateSerial(text, serial)) return Date::fromSerial(serial);
    return Date::parse(text);
}

// Keeps null apart from 0, which calculatePeriods() relies on when it compares the old period with
// the new one.
std::optional<int> intOf(sqlite3_stmt* st, int c) {
    if (sqlite3_column_type(st, c) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int(st, c);
}

// Changes the total only when the sum is in range; a missing amount leaves it as it was. The
// account is used for the message alone.
void add(Money& total, OptMoney amount, const std::string& account) {
    if (!amount) return;
    if (auto sum = Money::checkedSum(total, *amount)) total = *sum;
    else throw DatabaseError("The legs of " + account + " add up beyond the range of an amount");
}

// The legs a consolidation takes: parameter 1 the key (an account, or a group of three digits), 2 the period.
const char* const kConsolidationLegs =
    "\"GBRek\" IN (SELECT \"GBRek\" FROM \"Kodelys\" WHERE \"GBRek\" = ?1 OR (length(?1) = 3 AND "
    "substr(\"GBRek\", 1, 3) = ?1)) AND COALESCE(\"Periode\", 0) = ?2";

// The length of the key decides which half of the SQL condition applies. A key of 600 has length 3
// and matches 600/000 and 600/001 by their first three characters; a key of 600/001 has length 7
// and matches only itself.
std::string consolidationKey(const std::string& account) {
    return isHeadAccount(account) ? accountGroup(account) : account;
}

// Legs on numbers outside the chart are left alone by both choices. COALESCE brings legs without a
// period in as 0; the test for 13 needs none, as null never equals 13. A period above 13 falls
// under neither choice.
std::string removalLegs(PeriodRemoval which) {
    return std::string("\"GBRek\" IN (SELECT \"GBRek\" FROM \"Kodelys\") AND ") +
           (which == PeriodRemoval::Period13 ? "\"Periode\" = 13" : "COALESCE(\"Periode\", 0) <= 12");
}

bool exists(Connection& db, const std::string& sql, const std::string& value) {
    Query st(db, sql);
    st.bind(1, value);
    return st.row();
}

bool inChart(Connection& db, const std::string& no) {
    return exists(db, "SELECT 1 FROM \"Kodelys\" WHERE \"GBRek\" = ?", no);
}

bool hasLegs(Connection& db, const std::string& no) {
    return exists(db, "SELECT 1 FROM \"Transaksies\" WHERE \"GBRek\" = ? LIMIT 1", no);
}

// The periods 0 to 12 that have both dates, in the order they are tried, and the earliest begin date.
class PeriodFinder {
public:
    // Takes for each number the first span with both dates, so a later duplicate is ignored and
    // the tried order is by number whatever the order of the input. The earliest begin date is
    // drawn from all the spans, also those numbered above 12 or lacking an end date.
    explicit PeriodFinder(const std::vector<PeriodSpan>& periods) {
        for (int nr = 0; nr <= 12; ++nr)
            for (const PeriodSpan& p : periods)
                if (p.nr == nr && !p.begin.isNull() && !p.end.isNull()) {
                    tried_.push_back(p);
                    break;
                }
        for (const PeriodSpan& p : periods)
            if (!p.begin.isNull() && (!earliest_ || p.begin < *earliest_)) earliest_ = p.begin;
    }
    // Both ends of a span count as inside, and where spans overlap the lower number wins. With
    // period 1 from 1 to 31 March and period 2 from 1 to 30 April, 31 March gives 1, 15 February
    // gives 0 and 5 May keeps the current period.
    std::optional<int> operator()(std::optional<Date> date, std::optional<int> current) const {
        if (!date || date->isNull()) return 0;
        for (const PeriodSpan& p : tried_)
            if (p.begin <= *date && *date <= p.end) return p.nr;
        // If no span has a begin date there is nothing to compare with, and the leg keeps its
        // current period.
        if (earliest_ && *date < *earliest_) return 0;
        return current;
    }

private:
    std::vector<PeriodSpan> tried_;
    std::optional<Date> earliest_;
};

}  // namespace

// ------------------------------------------------------------------------------------ consolidation

std::vector<std::string> consolidatedAccounts(Connection& db, const std::string& account) {
    std::vector<std::string> accounts;
    // The account condition has to stay the same as in kConsolidationLegs: consolidate() seeds its
    // sums from this list and then reads the legs by the other text.
    Query st(db, "SELECT \"GBRek\" FROM \"Kodelys\" WHERE \"GBRek\" = ?1 OR (length(?1) = 3 AND "
                     "substr(\"GBRek\", 1, 3) = ?1) ORDER BY \"GBRek\"");
    st.bind(1, consolidationKey(account));
    while (st.row()) accounts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
    return accounts;
}

bool consolidationMeetsDetail(Connection& db, const std::string& account, int period) {
    // The shared condition names its columns without a table, which works in this join only while
    // KredDet has no "GBRek" or "Periode" of its own; SQLite would reject the name as ambiguous.
    Query st(db, std::string("SELECT 1 FROM \"KredDet\" d JOIN \"Transaksies\" t ON t.\"Nr\" = d.\"No\" WHERE ") +
                         kConsolidationLegs + " LIMIT 1");
    st.bind(1, consolidationKey(account));
    st.bind(2, static_cast<int64_t>(period));
    return st.row();
}

// Sums the legs by account, deletes them with their details, then inserts the differences. All
// amounts are read before the first delete, so an unreadable one ends the work early.
std::vector<ConsolidatedAccount> consolidate(Connection& db, const std::string& account, int period, Date periodEnd) {
    const std::string key = consolidationKey(account);
    struct Sums {
        Money debit, credit;
        int legs = 0;
    };
    std::map<std::string, Sums> sums;
    // Creates an entry for every covered account, so one without legs in the period is still
    // reported, with 0 legs replaced.
    for (const std::string& a : consolidatedAccounts(db, account)) sums[a];

    Transaction tx(db);
    {
        // The enclosing block ends this SELECT before rows are deleted from the table it reads.
        Query st(db, std::string("SELECT \"Nr\", \"GBRek\", \"Debiet\", \"Krediet\" FROM \"Transaksies\" WHERE ") +
                             kConsolidationLegs);
        st.bind(1, key);
        st.bind(2, static_cast<int64_t>(period));
        while (st.row()) {
            // The account cannot be null here, as a null does not pass the IN of the condition.
            const std::string a = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
            Sums& s = sums[a];
            add(s.debit, moneyOf(st.get(), 2), a);
            add(s.credit, moneyOf(st.get(), 3), a);
            ++s.legs;
        }
    }
    // Details go first, because their DELETE finds them through the legs that the second one
    // removes. Both texts leave a parenthesis open, closed after the condition.
    for (const char* sql : {"DELETE FROM \"KredDet\" WHERE \"No\" IN (SELECT \"Nr\" FROM \"Transaksies\" WHERE ",
                            "DELETE FROM \"Transaksies\" WHERE ("}) {
        Query st(db, std::string(sql) + kConsolidationLegs + ")");
        st.bind(1, key);
        st.bind(2, static_cast<int64_t>(period));
        st.run();
    }
    std::vector<ConsolidatedAccount> done;
    Query insert(db, "INSERT INTO \"Transaksies\" (\"GBRek\", \"Periode\", \"Datum\", \"Besonderhede\", \"Debiet\", "
                         "\"Krediet\") VALUES (?, ?, ?, 'Consolidated', ?, ?)");
    for (const auto& [a, s] : sums) {
        ConsolidatedAccount c{a, s.legs, false};
        // Looks at the two sums, not at their difference, so debits and credits that cancel out
        // still leave a leg behind.
        if (!s.debit.isZero() || !s.credit.isZero()) {
            insert.bind(1, a);
            insert.bind(2, static_cast<int64_t>(period));
            if (periodEnd.isNull()) insert.bindNull(3);
            else insert.bind(3, periodEnd.toIso());
            // Strictly greater, so a tie goes to the credit side. Debits of 100 and 30 against a
            // credit of 50 give a debit of 80; 50 against 50 gives a credit of 0.
            const bool debitSide = s.debit > s.credit;
            if (debitSide) {
                const auto diff = Money::checkedDifference(s.debit, s.credit);
                if (!diff) throw DatabaseError("The legs of " + a + " add up beyond the range of an amount");
                insert.bindMoney(4, diff);
                // The statement is reused for each account, so the empty side is bound to null;
                // otherwise it would keep the amount of an earlier account.
                insert.bindMoney(5, std::nullopt);
            } else {
                const auto diff = Money::checkedDifference(s.credit, s.debit);
                if (!diff) throw DatabaseError("The legs of " + a + " add up beyond the range of an amount");
                insert.bindMoney(4, std::nullopt);
                insert.bindMoney(5, diff);
            }
            insert.run();
            c.legAdded = true;
        }
        done.push_back(c);
    }
    tx.commit();
    return done;
}

// ------------------------------------------------------------------------------------ periods from dates

std::optional<int> periodOfDate(const std::vector<PeriodSpan>& periods, std::optional<Date> date,
                                std::optional<int> current) {
    return PeriodFinder(periods)(date, current);
}

// Collects every leg in memory before it writes, so no SELECT is open on the table during the
// updates and the progress total is known at the start.
int calculatePeriods(Connection& db, const std::vector<PeriodSpan>& periods, EngineProgress* progress) {
    const PeriodFinder periodOf(periods);
    struct Leg {
        int64_t nr;
        std::optional<int> period;
        bool changed;
    };
    std::vector<Leg> legs;
    {
        Query count(db, "SELECT COUNT(*) FROM \"Transaksies\"");
        // The count only sizes the vector; a different number of rows later would do no more than
        // make it grow.
        if (count.row()) legs.reserve(static_cast<size_t>(sqlite3_column_int64(count.get(), 0)));
    }
    Transaction tx(db);
    {
        Query st(db, "SELECT \"Nr\", \"Datum\", \"Periode\" FROM \"Transaksies\"");
        while (st.row()) {
            const std::optional<int> current = intOf(st.get(), 2);
            const std::optional<int> period = periodOf(dateOf(st.get(), 1), current);
            // An empty period and 0 are different values here, so an undated leg without a period
            // is written as 0 and counted as changed.
            legs.push_back({sqlite3_column_int64(st.get(), 0), period, period != current});
            busyPulse();
        }
    }
    if (progress) progress->begin(static_cast<int>(legs.size()));
    int changed = 0;
    try {
        Query update(db, "UPDATE \"Transaksies\" SET \"Periode\" = ? WHERE \"Nr\" = ?");
        for (const Leg& leg : legs) {
            if (leg.changed) {
                if (leg.period) update.bind(1, static_cast<int64_t>(*leg.period));
                else update.bindNull(1);
                update.bind(2, leg.nr);
                update.run();
                ++changed;
            }
            // Steps for unchanged legs as well, because begin() was given the number of all legs.
            if (progress) progress->step();
        }
        tx.commit();
    } catch (...) {
        // Clears the progress on the failing way out too, then passes the exception on with the
        // transaction uncommitted.
        if (progress) progress->reset();
        throw;
    }
    if (progress) progress->reset();
    return changed;
}

// ------------------------------------------------------------------------------------ removing periods

bool removalMeetsDetail(Connection& db, PeriodRemoval which) {
    Query st(db, "SELECT 1 FROM \"KredDet\" d JOIN \"Transaksies\" t ON t.\"Nr\" = d.\"No\" WHERE " +
                         removalLegs(which) + " LIMIT 1");
    return st.row();
}

int removePeriods(Connection& db, PeriodRemoval which) {
    const std::string legs = removalLegs(which);
    Transaction tx(db);
    {
        // Has to run before the legs are deleted, since the details are found through them.
        Query st(db, "DELETE FROM \"KredDet\" WHERE \"No\" IN (SELECT \"Nr\" FROM \"Transaksies\" WHERE " + legs + ")");
        st.run();
    }
    int removed = 0;
    {
        Query st(db, "DELETE FROM \"Transaksies\" WHERE " + legs);
        st.run();
        // Read straight after the DELETE of the legs, so that no later statement can replace the
        // count.
        removed = db.changes();
    }
    tx.commit();
    return removed;
}

// ------------------------------------------------------------------------------------ moving legs

std::string moveProblem(Connection& db, const std::string& from, const std::string& to) {
    // The order decides the message: the form is tested without the database, and the comparison
    // with `from` comes last, once `to` is known to be in the chart.
    if (!isValidAccountNo(to)) return "Invalid account number!";
    if (!inChart(db, to)) return "Account not found";
    if (to == from) return "The transactions are already on account " + from;
    return {};
}

// Takes `to` as it is given; moveProblem() holds the tests. KredDet needs no update, because it
// refers to a leg by "Nr", which does not change.
int moveLegs(Connection& db, const std::string& from, const std::string& to) {
    Transaction tx(db);
    int moved = 0;
    {
        Query st(db, "UPDATE \"Transaksies\" SET \"GBRek\" = ?1 WHERE \"GBRek\" = ?2");
        st.bind(1, to);
        st.bind(2, from);
        st.run();
        moved = db.changes();
    }
    tx.commit();
    return moved;
}

int moveDebtorsToControl(Connection& db) {
    // Tested before anything is written, as the legs would otherwise land on a number that the
    // chart does not have.
    if (!inChart(db, kDebtorControl)) throw DatabaseError("Account not found");
    const char* const debtors = "SELECT \"GBRek\" FROM \"Kodelys\" WHERE substr(\"GBRek\", 1, 3) = '600' AND "
                                "\"GBRek\" <> '600/000'";
    Transaction tx(db);
    int moved = 0;
    {
        // Must come before the DELETE below: the legs are found through the debtor accounts in the
        // chart, which that statement removes.
        Query st(db, std::string("UPDATE \"Transaksies\" SET \"GBRek\" = '600/000' WHERE \"GBRek\" IN (") + debtors + ")");
        st.run();
        moved = db.changes();
    }
    {
        Query st(db, "DELETE FROM \"Kodelys\" WHERE substr(\"GBRek\", 1, 3) = '600' AND \"GBRek\" <> '600/000'");
        st.run();
    }
    tx.commit();
    return moved;
}

// ------------------------------------------------------------------------------------ the chart's rules

std::string accountNumberProblem(Connection& db, const std::string& old, const std::string& no) {
    if (!isValidAccountNo(no)) return "Account number is invalid";
    // Comes before the chart lookup, which would find the account itself and report its own number
    // as taken.
    if (!old.empty() && old == no) return {};
    if (inChart(db, no)) return "Account number already exists";
    // The remaining rules are about giving up an old number, which a new account does not have.
    if (old.empty()) return {};
    if (isProtectedAccount(old)) return "This account is a checking account and its number can not be changed";
    // Legs refer to their account by number, so after a change they would still carry the old one.
    if (hasLegs(db, old)) return "There are transactions in this account and its number can not be changed";
    return {};
}

std::string accountDeletionProblem(Connection& db, const std::string& no) {
    // Tested first, so a protected account that also has legs gets this message.
    if (isProtectedAccount(no)) return "This account is a checking account and can not be deleted";
    if (hasLegs(db, no)) return "There are transactions in this account!";
    return {};
}

}  // namespace vt::ledger
