#include "LedgerEngine.h"

#include "CellLoader.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Connection.h"
#include "Errors.h"
#include "Filter.h"
#include "Money.h"
#include "Schema.h"
#include "TableData.h"

namespace vt::ledger {

namespace {

using OptMoney = std::optional<Money>;

// ------------------------------------------------------------------------------------- loading tables

struct Finalizer {
    sqlite3_stmt* s;
    ~Finalizer() { sqlite3_finalize(s); }
};

// A whole table as the engine needs it: every column is known (so that the caller's filter compiles
// against the table as the windows see it), but only the columns the engine reads and the filter tests
// are fetched. A year of a million legs then costs a few columns of memory, not the whole row.
class Slim {
public:
    Slim(Connection& db, const std::string& table, const std::vector<std::string>& need, const std::string& filterText) {
        sqlite3* h = db.handle();
        if (!h) throw DatabaseError(table + ": the connection is not open");
        const TableDef* def = findYearTable(table);
        {
            const std::string sql = "SELECT * FROM " + quoteIdent(table);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
                throw DatabaseError(table + ": " + sqlite3_errmsg(h) + " [" + sql + "]");
            Finalizer fin{st};
            const int n = sqlite3_column_count(st);
            for (int i = 0; i < n; ++i) {
                ColumnInfo ci;
                ci.name = sqlite3_column_name(st, i);
                const ColumnDef* cd = def ? def->column(ci.name) : nullptr;
                ci.kind = cd ? cd->kind : kindFromDeclaredType(sqlite3_column_decltype(st, i));
                ci.width = cd ? cd->width : 0;
                t.columns.push_back(ci);
                t.cols.emplace_back(ci.kind);
            }
        }
        loaded_.assign(t.columns.size(), 0);
        for (const std::string& name : need) loaded_[static_cast<size_t>(column(name))] = 1;
        if (filterText.find_first_not_of(" \t") != std::string::npos) {
            filter_ = CompiledFilter::compile(filterText, t);
            for (int c : filter_->columns()) loaded_[static_cast<size_t>(c)] = 1;
        }

        std::string sql = "SELECT rowid";
        std::vector<int> fetched;
        for (size_t i = 0; i < loaded_.size(); ++i) {
            if (!loaded_[i]) continue;
            sql += ", " + quoteIdent(t.columns[i].name);
            fetched.push_back(static_cast<int>(i));
        }
        sql += " FROM " + quoteIdent(table);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw DatabaseError(table + ": " + sqlite3_errmsg(h) + " [" + sql + "]");
        Finalizer fin{st};
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            t.rowid.push_back(sqlite3_column_int64(st, 0));
            t.alive.push_back(1);
            for (size_t j = 0; j < fetched.size(); ++j) appendCell(t.cols[static_cast<size_t>(fetched[j])], st, static_cast<int>(j) + 1);
            busyPulse();
        }
        if (rc != SQLITE_DONE) throw DatabaseError(table + ": " + sqlite3_errmsg(h) + " [" + sql + "]");
    }

    size_t rows() const { return t.rowid.size(); }
    int column(std::string_view name) const {
        const int c = t.columnIndex(name);
        if (c < 0) throw DatabaseError("Field '" + std::string(name) + "' not found");
        return c;
    }
    bool passes(size_t r) const { return t.alive[r] && (!filter_ || filter_->matches(t, r)); }

    std::string_view text(int c, size_t r) const { return t.cols[c].text(r); }
    bool isNull(int c, size_t r) const { return t.cols[c].isNull(r); }
    OptMoney money(int c, size_t r) const {
        const ColumnStore& s = t.cols[c];
        if (s.isNull(r)) return std::nullopt;
        return Money::fromUnits(s.i64(r));
    }
    void setMoney(int c, size_t r, OptMoney m) {
        if (m) t.cols[c].setInt(r, m->units()); else t.cols[c].setNull(r);
    }

    // A row written by the engine itself, so that the caller's filter can be asked about it. Only the
    // fetched columns get values; the others are never read.
    size_t appendRow(const std::vector<std::pair<std::string, std::optional<std::string>>>& texts,
                     const std::vector<std::pair<std::string, std::optional<int64_t>>>& ints) {
        for (size_t i = 0; i < loaded_.size(); ++i) {
            if (!loaded_[i]) continue;
            ColumnStore& s = t.cols[i];
            bool done = false;
            for (auto& [name, v] : texts)
                if (equalsNoCase(name, t.columns[i].name)) {
                    if (v) s.pushText(*v); else s.pushNull();
                    done = true;
                }
            for (auto& [name, v] : ints)
                if (!done && equalsNoCase(name, t.columns[i].name)) {
                    if (v) s.pushInt(*v); else s.pushNull();
                    done = true;
                }
            if (!done) s.pushNull();
        }
        t.rowid.push_back(0);
        t.alive.push_back(1);
        return rows() - 1;
    }

    TableData t;

private:

    std::unique_ptr<CompiledFilter> filter_;
    std::vector<uint8_t> loaded_;
};

// --------------------------------------------------------------------------------------------- writing


void bindDouble(sqlite3_stmt* st, int i, std::optional<double> d) {
    if (d) sqlite3_bind_double(st, i, *d); else sqlite3_bind_null(st, i);
}

void bindText(sqlite3_stmt* st, int i, const std::optional<std::string>& s) {
    if (s && !s->empty()) sqlite3_bind_text(st, i, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    else sqlite3_bind_null(st, i);
}

void run(Connection& db, sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
        std::string msg = sqlite3_errmsg(db.handle());
        std::string sql = sqlite3_sql(st);
        sqlite3_reset(st);
        throw DatabaseError(msg + " [" + sql + "]");
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
}

struct NewLeg {
    std::string account;
    std::optional<int64_t> period;
    std::optional<std::string> date;  // "yyyy-MM-dd"
    std::string description;
    std::optional<std::string> recon;
    std::optional<double> hoev;
    OptMoney debit, credit;
};

void insertLeg(Connection& db, const NewLeg& leg) {
    sqlite3_stmt* st = db.prepare(
        "INSERT INTO \"Transaksies\" (\"GBRek\", \"Periode\", \"Datum\", \"Besonderhede\", \"ReconBTW\", \"Hoev\", "
        "\"Debiet\", \"Krediet\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    bindText(st, 1, leg.account);
    if (leg.period) sqlite3_bind_int64(st, 2, *leg.period); else sqlite3_bind_null(st, 2);
    bindText(st, 3, leg.date);
    bindText(st, 4, leg.description);
    bindText(st, 5, leg.recon);
    bindDouble(st, 6, leg.hoev);
    bindMoney(st, 7, leg.debit);
    bindMoney(st, 8, leg.credit);
    run(db, st);
}

void deleteLegRow(Connection& db, int64_t rowid) {
    sqlite3_stmt* st = db.prepare("DELETE FROM \"Transaksies\" WHERE rowid = ?");
    sqlite3_bind_int64(st, 1, rowid);
    run(db, st);
}

void writeBalance(Connection& db, int64_t rowid, std::optional<double> hoev, OptMoney debit, OptMoney credit) {
    sqlite3_stmt* st = db.prepare("UPDATE \"Kodelys\" SET \"Hoev\" = ?, \"Debiet\" = ?, \"Krediet\" = ? WHERE rowid = ?");
    bindDouble(st, 1, hoev);
    bindMoney(st, 2, debit);
    bindMoney(st, 3, credit);
    sqlite3_bind_int64(st, 4, rowid);
    run(db, st);
}

// -------------------------------------------------------------------------------------- account plan

bool isHead(std::string_view acc) { return acc.size() >= 3 && acc.substr(acc.size() - 3) == "000"; }
std::string_view groupOf(std::string_view acc) { return acc.substr(0, std::min<size_t>(3, acc.size())); }
bool isIncome(std::string_view acc) { return acc <= "499/999"; }
bool isBalanceSheet(std::string_view acc) { return acc >= "501/000"; }
bool isCashDebtorCreditor(std::string_view g) { return g == "600" || g == "700" || g == "900"; }

// The group's number, as the roll-up indexes its totals with it; anything else is a conversion error.
int groupNumber(std::string_view acc) {
    const std::string_view g = groupOf(acc);
    int value = -1;
    const auto res = std::from_chars(g.data(), g.data() + g.size(), value);
    if (g.empty() || res.ec != std::errc() || res.ptr != g.data() + g.size() || value < 0 || value > 999)
        throw std::invalid_argument("'" + std::string(g) + "' is not a valid integer value");
    return value;
}

struct TransparentHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using AccountIndex = std::unordered_map<std::string, int, TransparentHash, std::equal_to<>>;

// Each leg's account, as a position in the chart (-1 when the chart does not hold it): the legs of an
// account are those whose `GBRek` equals its number exactly.
std::vector<int32_t> legAccounts(const Slim& legs, int gbCol, const AccountIndex& index) {
    std::vector<int32_t> out(legs.rows(), -1);
    std::string_view lastText;
    int32_t last = -1;
    bool haveLast = false;
    for (size_t r = 0; r < legs.rows(); ++r) {
        if (legs.isNull(gbCol, r)) continue;
        const std::string_view acc = legs.text(gbCol, r);
        if (!haveLast || acc != lastText) {
            auto it = index.find(acc);
            last = it == index.end() ? -1 : it->second;
            lastText = acc;
            haveLast = true;
        }
        out[r] = last;
    }
    return out;
}

struct Chart {
    std::vector<std::string> number;  // by physical row of Kodelys
    AccountIndex index;
    std::vector<uint32_t> ordered;  // every account, in account order
    std::vector<uint32_t> view;     // those the account filter lets through, in account order
};

Chart readChart(const Slim& accs) {
    Chart c;
    const int gb = accs.column("GBRek");
    c.number.resize(accs.rows());
    for (size_t r = 0; r < accs.rows(); ++r) {
        c.number[r] = accs.isNull(gb, r) ? std::string() : std::string(accs.text(gb, r));
        if (!accs.isNull(gb, r)) c.index.emplace(c.number[r], static_cast<int>(r));
    }
    c.ordered.resize(accs.rows());
    for (size_t r = 0; r < accs.rows(); ++r) c.ordered[r] = static_cast<uint32_t>(r);
    std::stable_sort(c.ordered.begin(), c.ordered.end(), [&](uint32_t a, uint32_t b) {
        const bool na = accs.isNull(gb, a), nb = accs.isNull(gb, b);
        if (na != nb) return na;
        return c.number[a] < c.number[b];
    });
    for (uint32_t r : c.ordered)
        if (accs.passes(r)) c.view.push_back(r);
    return c;
}

// Totals of stored amounts are checked: one beyond the range of money stops the run before it writes,
// naming what was being added up (`what` is asked only then).
template <class What>
void addTo(Money& total, Money amount, const What& what) {
    if (auto sum = Money::checkedSum(total, amount)) total = *sum;
    else throw DatabaseError("The total of " + what() + " is beyond the range of an amount");
}

template <class What>
Money minus(Money a, Money b, const What& what) {
    if (auto difference = Money::checkedDifference(a, b)) return *difference;
    throw DatabaseError("The balance of " + what() + " is beyond the range of an amount");
}

struct Sums {
    int legs = 0;
    Money debit, credit;
    double hoev = 0;
    void add(OptMoney d, OptMoney k, double h, std::string_view account) {
        ++legs;
        auto what = [&] { return "the legs of account " + std::string(account); };
        if (d) addTo(debit, *d, what);
        if (k) addTo(credit, *k, what);
        hoev += h;
    }
};

struct Balance {
    std::optional<double> hoev;
    OptMoney debit, credit;
};

// An account's net balance from its legs in view: equal sides leave all three values empty.
Balance netOf(const Sums& s) {
    Balance b;
    if (s.debit == s.credit) return b;
    if (s.hoev != 0) b.hoev = s.hoev;
    if (s.debit > s.credit) b.debit = s.debit - s.credit;
    else b.credit = s.credit - s.debit;
    return b;
}

// Sets the bar back to 0 however the run ends.
class ProgressScope {
public:
    ProgressScope(EngineProgress* p, int maximum) : p_(p) {
        if (p_) p_->begin(maximum);
    }
    ~ProgressScope() {
        if (p_) p_->reset();
    }
    void step() {
        if (p_) p_->step();
    }

private:
    EngineProgress* p_;
};

int clampSteps(size_t n) { return n > 2000000000u ? 2000000000 : static_cast<int>(n); }

// The first `n` characters of a UTF-8 text.
std::string cutChars(const std::string& s, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == n) return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

const char* const kProfitGenerated = "500/001";
const char* const kProfitBroughtOver = "500/002";

}  // namespace

std::string headAccountMessage(const std::string& account) {
    return "There is transactions under a HEAD ACCOUNT that has SUB ACCOUNT. Correct this problem! (" + account + ")";
}

int deleteDetailRows(Connection& db, long long legNr) {
    sqlite3_stmt* st = db.prepare("DELETE FROM \"KredDet\" WHERE \"No\" = ?");
    sqlite3_bind_int64(st, 1, legNr);
    run(db, st);
    return db.changes();
}

// ------------------------------------------------------------------------------------ recalculation

void recalculate(Connection& db, const EngineFilters& filters, EngineProgress* progress) {
    Slim legs(db, "Transaksies", {"GBRek", "Debiet", "Krediet", "Hoev"}, filters.legs);
    Slim accs(db, "Kodelys", {"GBRek"}, filters.accounts);
    const Chart chart = readChart(accs);
    // An account without a number belongs to no group, so the roll-up could not place it.
    for (uint32_t a : chart.view)
        if (chart.number[a].empty())
            throw DatabaseError("Table Kodelys, row " + std::to_string(accs.t.rowid[a]) +
                                ": the account has no number (GBRek is empty)");
    const int lGb = legs.column("GBRek"), lD = legs.column("Debiet"), lK = legs.column("Krediet"),
              lH = legs.column("Hoev");
    ProgressScope bar(progress, clampSteps(legs.rows() + 5 * chart.view.size()));

    // 1. Negative amounts go to the other side and VAT legs carry their inclusive amount unsigned, over
    //    the whole year: reports of any range then see the same legs. The normalisation is committed by
    //    itself only when the head-account check stops the run; any other failure leaves nothing written.
    Transaction tx(db);
    {
        ColumnStore& hoev = legs.t.cols[lH];
        for (size_t r = 0; r < legs.rows(); ++r) {
            OptMoney d = legs.money(lD, r), k = legs.money(lK, r);
            bool turned = false;
            if (d && *d < Money()) {
                k = -*d;
                d.reset();
                turned = true;
            }
            if (k && *k < Money()) {
                d = -*k;
                k.reset();
                turned = true;
            }
            if (turned) {
                legs.setMoney(lD, r, d);
                legs.setMoney(lK, r, k);
                sqlite3_stmt* st = db.prepare("UPDATE \"Transaksies\" SET \"Debiet\" = ?, \"Krediet\" = ? WHERE rowid = ?");
                bindMoney(st, 1, d);
                bindMoney(st, 2, k);
                sqlite3_bind_int64(st, 3, legs.t.rowid[r]);
                run(db, st);
            }
            if (!legs.isNull(lGb, r) && legs.text(lGb, r) == "800/000") {
                const bool wasNull = hoev.isNull(r);
                const double old = wasNull ? 0.0 : hoev.f64(r);
                if (wasNull || std::signbit(old)) {
                    const double abs = std::fabs(old);
                    hoev.setReal(r, abs);
                    sqlite3_stmt* st = db.prepare("UPDATE \"Transaksies\" SET \"Hoev\" = ? WHERE rowid = ?");
                    sqlite3_bind_double(st, 1, abs);
                    sqlite3_bind_int64(st, 2, legs.t.rowid[r]);
                    run(db, st);
                }
            }
            bar.step();
        }
    }

    // The legs in view of every account, summed once: passes 2 and 3 read the same sums.
    const std::vector<int32_t> legAcc = legAccounts(legs, lGb, chart.index);
    std::vector<Sums> sums(accs.rows());
    std::vector<int64_t> oldProfitLegs;
    for (size_t r = 0; r < legs.rows(); ++r) {
        busyPulse();
        if (!legs.isNull(lGb, r)) {
            const std::string_view acc = legs.text(lGb, r);
            if (acc == kProfitGenerated || acc == kProfitBroughtOver) oldProfitLegs.push_back(legs.t.rowid[r]);
        }
        if (legAcc[r] < 0 || !legs.passes(r)) continue;
        sums[static_cast<size_t>(legAcc[r])].add(legs.money(lD, r), legs.money(lK, r),
                                                 legs.isNull(lH, r) ? 0.0 : legs.t.cols[lH].f64(r),
                                                 chart.number[static_cast<size_t>(legAcc[r])]);
    }

    // 2. A head account with legs of its own beside sub-accounts: the highest-numbered one is named.
    {
        std::optional<std::string> subGroup;
        for (auto it = chart.view.rbegin(); it != chart.view.rend(); ++it) {
            const std::string& acc = chart.number[*it];
            if (isHead(acc)) {
                if (subGroup && *subGroup == groupOf(acc) && sums[*it].legs > 0) {
                    tx.commit();
                    throw EProefbalFout(headAccountMessage(acc));
                }
            } else {
                subGroup = std::string(groupOf(acc));
            }
            bar.step();
        }
    }

    // 3. Net balances.
    std::vector<Balance> bal(accs.rows());
    for (uint32_t a : chart.view) {
        bal[a] = netOf(sums[a]);
        bar.step();
    }

    // 4. The two profit legs, from the balances just worked out.
    Money incD, incK, balD, balK;
    for (uint32_t a : chart.view) {
        const std::string& acc = chart.number[a];
        const Money d = bal[a].debit.value_or(Money()), k = bal[a].credit.value_or(Money());
        if (isIncome(acc)) {
            auto what = [&] { return "the income-statement accounts (at " + acc + ")"; };
            addTo(incD, d, what);
            addTo(incK, k, what);
        }
        if (isBalanceSheet(acc)) {
            auto what = [&] { return "the balance-sheet accounts (at " + acc + ")"; };
            addTo(balD, d, what);
            addTo(balK, k, what);
        }
        bar.step();
    }
    auto profitLeg = [](const char* account, const char* text, Money debits, Money credits) {
        NewLeg leg;
        leg.account = account;
        leg.period = 0;
        leg.description = text;
        if (debits > credits) leg.credit = debits - credits;
        else leg.debit = credits - debits;
        return leg;
    };
    const NewLeg generated = profitLeg(kProfitGenerated, "Profit generated", incD, incK);
    const NewLeg broughtOver = profitLeg(kProfitBroughtOver, "Profit brought over", balD, balK);
    // Only the new legs remain on the two accounts; the view sees each of them when the filter does.
    for (const NewLeg* leg : {&generated, &broughtOver}) {
        auto it = chart.index.find(leg->account);
        if (it == chart.index.end()) continue;
        Sums s;
        const size_t row = legs.appendRow({{"GBRek", leg->account}, {"Besonderhede", leg->description}},
                                          {{"Periode", leg->period},
                                           {"Debiet", leg->debit ? std::optional<int64_t>(leg->debit->units()) : std::nullopt},
                                           {"Krediet", leg->credit ? std::optional<int64_t>(leg->credit->units()) : std::nullopt}});
        if (legs.passes(row)) s.add(leg->debit, leg->credit, 0.0, leg->account);
        sums[static_cast<size_t>(it->second)] = s;
    }
    for (uint32_t a : chart.view)
        if (groupOf(chart.number[a]) == "500") bal[a] = netOf(sums[a]);

    // 5. Roll-up into the head accounts; 500/000 keeps the net of its own legs and takes only Hoev.
    struct Group {
        double hoev = 0;
        Money debit, credit;
    };
    std::vector<Group> groups(1000);
    for (uint32_t a : chart.view) {
        const std::string& acc = chart.number[a];
        Group& g = groups[static_cast<size_t>(groupNumber(acc))];
        auto what = [&] { return "group " + std::string(groupOf(acc)) + " (at " + acc + ")"; };
        g.hoev += bal[a].hoev.value_or(0.0);
        addTo(g.debit, bal[a].debit.value_or(Money()), what);
        addTo(g.credit, bal[a].credit.value_or(Money()), what);
        bar.step();
    }
    for (uint32_t a : chart.view) {
        const std::string& acc = chart.number[a];
        if (!isHead(acc)) continue;
        const Group& g = groups[static_cast<size_t>(groupNumber(acc))];
        if (acc != "500/000") {
            if (g.debit > g.credit) {
                bal[a].credit.reset();
                bal[a].debit = g.debit.isZero() ? OptMoney() : OptMoney(g.debit - g.credit);
            } else {
                bal[a].debit.reset();
                bal[a].credit = g.credit.isZero() ? OptMoney() : OptMoney(g.credit - g.debit);
            }
        }
        bal[a].hoev = g.hoev != 0 ? std::optional<double>(g.hoev) : std::nullopt;
        bar.step();
    }

    // Everything the run stores, in the same transaction: the profit legs and every account in view.
    for (int64_t rowid : oldProfitLegs) deleteLegRow(db, rowid);
    insertLeg(db, generated);
    insertLeg(db, broughtOver);
    for (uint32_t a : chart.view) writeBalance(db, accs.t.rowid[a], bal[a].hoev, bal[a].debit, bal[a].credit);
    tx.commit();
}

// ------------------------------------------------------------------------------ per-period totals

namespace {

struct PeriodSums {
    std::array<Money, 13> d{}, k{};
};

// Adds one leg to its account's period (legs of other periods are left out). A total beyond the range
// of money is kept as the first such message instead of stopping the scan, so that a stored value that
// cannot be read, further on, is still the error the user sees, as when the legs are read whole first.
void addLeg(std::vector<PeriodSums>& totals, const Chart& chart, int32_t account, int64_t p, OptMoney d, OptMoney k,
            std::optional<std::string>& overflow) {
    if (account < 0 || p < 0 || p > 12 || overflow) return;
    PeriodSums& t = totals[static_cast<size_t>(account)];
    auto what = [&] { return "the legs of account " + chart.number[static_cast<size_t>(account)] + " in period " + std::to_string(p); };
    try {
        if (d) addTo(t.d[static_cast<size_t>(p)], *d, what);
        if (k) addTo(t.k[static_cast<size_t>(p)], *k, what);
    } catch (const DatabaseError& e) {
        overflow = e.what();
    }
}

// The totals from every leg, read off the table in one pass: without a filter over the legs none of
// them needs to be held in memory, and each cell is turned into its kind as the loaders turn it.
void sumAllLegs(Connection& db, const Chart& chart, std::vector<PeriodSums>& totals) {
    sqlite3* h = db.handle();
    if (!h) throw DatabaseError("Transaksies: the connection is not open");
    const std::string sql = "SELECT rowid, \"GBRek\", \"Periode\", \"Debiet\", \"Krediet\" FROM \"Transaksies\"";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw DatabaseError(std::string("Transaksies: ") + sqlite3_errmsg(h) + " [" + sql + "]");
    Finalizer fin{st};
    const TableDef* def = findYearTable("Transaksies");
    auto store = [&](const char* name, int i) {
        const ColumnDef* cd = def ? def->column(name) : nullptr;
        return ColumnStore(cd ? cd->kind : kindFromDeclaredType(sqlite3_column_decltype(st, i)));
    };
    ColumnStore per = store("Periode", 2), deb = store("Debiet", 3), kre = store("Krediet", 4);
    // A stored whole number or real is turned into money here, as the loaders turn it; any other cell,
    // and one money cannot hold, goes through the loaders' own reading (and its error).
    auto money = [&](ColumnStore& slow, int i) -> OptMoney {
        const int t = sqlite3_column_type(st, i);
        if (t == SQLITE_NULL) return std::nullopt;
        if (slow.kind() == FieldKind::Money) {
            if (t == SQLITE_INTEGER) {
                if (auto m = Money::tryFromWhole(sqlite3_column_int64(st, i))) return *m;
            } else if (t == SQLITE_FLOAT) {
                if (auto units = moneyUnitsFromReal(sqlite3_column_double(st, i))) return Money::fromUnits(*units);
            }
        }
        slow.clear();
        appendCell(slow, st, i);
        return slow.isNull(0) ? OptMoney() : OptMoney(Money::fromUnits(slow.i64(0)));
    };
    auto period = [&]() -> int64_t {
        const int t = sqlite3_column_type(st, 2);
        if (t == SQLITE_NULL) return 0;
        if (per.kind() == FieldKind::Integer) return sqlite3_column_int64(st, 2);
        per.clear();
        appendCell(per, st, 2);
        return per.isNull(0) ? 0 : per.i64(0);
    };
    // Account numbers of up to seven bytes, packed with their length into one word, are looked up once
    // each; the scan then finds a leg's account without hashing its text.
    std::unordered_map<uint64_t, int32_t> packed;
    auto accountOf = [&](std::string_view acc) -> int32_t {
        if (acc.size() > 7) {
            auto it = chart.index.find(acc);
            return it == chart.index.end() ? -1 : it->second;
        }
        uint64_t key = static_cast<uint64_t>(acc.size()) << 56;
        std::memcpy(&key, acc.data(), acc.size());
        auto [it, added] = packed.try_emplace(key, -1);
        if (added) {
            auto found = chart.index.find(acc);
            if (found != chart.index.end()) it->second = found->second;
        }
        return it->second;
    };
    std::optional<std::string> overflow;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        busyPulse();
        const int64_t p = period();
        const OptMoney d = money(deb, 3), k = money(kre, 4);
        if (sqlite3_column_type(st, 1) == SQLITE_NULL) continue;
        const unsigned char* text = sqlite3_column_text(st, 1);
        const std::string_view acc(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(st, 1)));
        addLeg(totals, chart, accountOf(acc), p, d, k, overflow);
    }
    if (rc != SQLITE_DONE) throw DatabaseError(std::string("Transaksies: ") + sqlite3_errmsg(h) + " [" + sql + "]");
    if (overflow) throw DatabaseError(*overflow);
}

// The per-period totals as the accounts hold them, each cell as SQLite stores it, to tell whether writing
// an account's new totals would change its row.
class StoredTotals {
public:
    StoredTotals(Connection& db, const std::string& sql, const std::vector<int64_t>& rowids) : cells_(rowids.size()) {
        std::unordered_map<int64_t, size_t> row;
        row.reserve(rowids.size());
        for (size_t r = 0; r < rowids.size(); ++r) row.emplace(rowids[r], r);
        sqlite3* h = db.handle();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw DatabaseError(std::string("Kodelys: ") + sqlite3_errmsg(h) + " [" + sql + "]");
        Finalizer fin{st};
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            auto it = row.find(sqlite3_column_int64(st, 0));
            if (it == row.end()) continue;
            std::array<Cell, 26>& cells = cells_[it->second].emplace();
            for (int c = 0; c < 26; ++c) {
                Cell& cell = cells[static_cast<size_t>(c)];
                cell.type = sqlite3_column_type(st, c + 1);
                if (cell.type == SQLITE_INTEGER) cell.whole = sqlite3_column_int64(st, c + 1);
                else if (cell.type == SQLITE_FLOAT) cell.real = sqlite3_column_double(st, c + 1);
            }
            busyPulse();
        }
        if (rc != SQLITE_DONE) throw DatabaseError(std::string("Kodelys: ") + sqlite3_errmsg(h) + " [" + sql + "]");
    }

    // Whether the account at physical row `r` holds exactly what binding `totals` would store.
    bool same(size_t r, const std::array<OptMoney, 26>& totals) const {
        const std::optional<std::array<Cell, 26>>& cells = cells_[r];
        if (!cells) return false;
        for (size_t c = 0; c < 26; ++c) {
            const Cell& cell = (*cells)[c];
            const OptMoney& m = totals[c];
            if (!m) {
                if (cell.type != SQLITE_NULL) return false;
            } else if (m->isWhole()) {
                if (cell.type != SQLITE_INTEGER || cell.whole != m->units() / Money::Scale) return false;
            } else if (cell.type != SQLITE_FLOAT || cell.real != m->toDouble()) {
                return false;
            }
        }
        return true;
    }

private:
    struct Cell {
        int type = SQLITE_NULL;
        int64_t whole = 0;
        double real = 0;
    };
    std::vector<std::optional<std::array<Cell, 26>>> cells_;
};

}  // namespace

void periodTotals(Connection& db, EngineProgress* progress) { periodTotals(db, EngineFilters{}, progress); }

void periodTotals(Connection& db, const EngineFilters& view, EngineProgress* progress) {
    const bool everyLeg = view.legs.find_first_not_of(" \t") == std::string::npos;
    // The legs are asked for first, as when they are read whole.
    if (everyLeg && !db.handle()) throw DatabaseError("Transaksies: the connection is not open");
    std::optional<Slim> legs;
    if (!everyLeg) legs.emplace(db, "Transaksies", std::vector<std::string>{"GBRek", "Periode", "Debiet", "Krediet"}, view.legs);
    Slim accs(db, "Kodelys", {"GBRek"}, view.accounts);
    const Chart chart = readChart(accs);
    ProgressScope bar(progress, clampSteps(chart.view.size()));

    std::vector<PeriodSums> totals(accs.rows());
    if (everyLeg) {
        sumAllLegs(db, chart, totals);
    } else {
        const int lGb = legs->column("GBRek"), lP = legs->column("Periode"), lD = legs->column("Debiet"),
                  lK = legs->column("Krediet");
        const std::vector<int32_t> legAcc = legAccounts(*legs, lGb, chart.index);
        const ColumnStore& per = legs->t.cols[lP];
        std::optional<std::string> overflow;
        for (size_t r = 0; r < legs->rows(); ++r) {
            if (legAcc[r] < 0 || !legs->passes(r)) continue;
            addLeg(totals, chart, legAcc[r], per.isNull(r) ? 0 : per.i64(r), legs->money(lD, r), legs->money(lK, r), overflow);
            if (overflow) throw DatabaseError(*overflow);
        }
    }

    std::string sql = "UPDATE \"Kodelys\" SET ";
    std::string stored = "SELECT rowid";
    for (int p = 0; p <= 12; ++p) {
        const std::string n = std::to_string(p);
        std::string d = "D", k = "K";
        d.append(n);
        k.append(n);
        if (p) sql.append(", ");
        sql.append(quoteIdent(d)).append(" = ?, ").append(quoteIdent(k)).append(" = ?");
        stored.append(", ").append(quoteIdent(d)).append(", ").append(quoteIdent(k));
    }
    sql += " WHERE rowid = ?";
    stored += " FROM \"Kodelys\"";
    const StoredTotals before(db, stored, accs.t.rowid);

    const Money cent = Money::fromUnits(Money::Scale / 100);
    Transaction tx(db);
    sqlite3_stmt* st = db.prepare(sql);
    std::array<OptMoney, 26> cells;
    for (uint32_t a : chart.view) {
        for (size_t p = 0; p <= 12; ++p) {
            OptMoney d = totals[a].d[p], k = totals[a].k[p];
            auto what = [&] { return "account " + chart.number[a] + " in period " + std::to_string(p); };
            if (*k < *d) {
                d = minus(*d, *k, what);
                k.reset();
            } else {
                k = minus(*k, *d, what);
                d.reset();
            }
            if (d.value_or(Money()) == k.value_or(Money())) {
                d.reset();
                k.reset();
            } else {
                if (d && *d > -cent && *d < cent) d.reset();
                if (k && *k > -cent && *k < cent) k.reset();
            }
            cells[2 * p] = d;
            cells[2 * p + 1] = k;
        }
        // An account whose totals are stored as they would be written is left alone: a report run on
        // books that did not move writes nothing, and the views have nothing to read again.
        if (!before.same(a, cells)) {
            for (int c = 0; c < 26; ++c) bindMoney(st, c + 1, cells[static_cast<size_t>(c)]);
            sqlite3_bind_int64(st, 27, accs.t.rowid[a]);
            run(db, st);
        }
        bar.step();
    }
    tx.commit();
}

// ------------------------------------------------------------------------------------ carry-forward

void carryForward(Connection& db, const std::string& closedYear, Date today, const EngineFilters& filters) {
    Slim legs(db, "Transaksies", {"GBRek", "Besonderhede", "Debiet", "Krediet", "ReconBTW"}, filters.legs);
    Slim accs(db, "Kodelys", {"GBRek", "Debiet", "Krediet"}, filters.accounts);
    Slim details(db, "KredDet", {"No"}, {});
    const Chart chart = readChart(accs);
    const int lGb = legs.column("GBRek"), lB = legs.column("Besonderhede"), lD = legs.column("Debiet"),
              lK = legs.column("Krediet"), lR = legs.column("ReconBTW");
    const int aD = accs.column("Debiet"), aK = accs.column("Krediet");

    std::unordered_map<int64_t, std::vector<int64_t>> detailRows;  // leg number -> KredDet rowids
    const int dNo = details.column("No");
    for (size_t r = 0; r < details.rows(); ++r)
        if (!details.isNull(dNo, r)) detailRows[details.t.cols[dNo].i64(r)].push_back(details.t.rowid[r]);

    const std::vector<int32_t> legAcc = legAccounts(legs, lGb, chart.index);
    std::vector<std::vector<uint32_t>> legsOf(accs.rows());
    for (size_t r = 0; r < legs.rows(); ++r)
        if (legAcc[r] >= 0) legsOf[static_cast<size_t>(legAcc[r])].push_back(static_cast<uint32_t>(r));

    // A deleted leg takes its detail rows with it: the new year keeps no rows of legs it no longer has.
    auto deleteLeg = [&](uint32_t r) {
        const int64_t nr = legs.t.rowid[r];
        deleteLegRow(db, nr);
        auto it = detailRows.find(nr);
        if (it != detailRows.end()) {
            sqlite3_stmt* st = db.prepare("DELETE FROM \"KredDet\" WHERE rowid = ?");
            for (int64_t d : it->second) {
                sqlite3_bind_int64(st, 1, d);
                run(db, st);
            }
            detailRows.erase(it);
        }
        legs.t.alive[r] = 0;
    };
    const std::string todayIso = today.toIso();

    Transaction tx(db);

    // Cash books, debtors and creditors: reconciled legs fold into the opening balance, outstanding
    // ones stay, moved to period 0.
    for (uint32_t a : chart.view) {
        const std::string& acc = chart.number[a];
        if (isHead(acc) || !isCashDebtorCreditor(groupOf(acc))) continue;
        Money recD, recK;
        auto what = [&] { return "the reconciled legs of account " + acc; };
        for (uint32_t r : legsOf[a]) {
            if (!legs.passes(r)) continue;
            const bool reconciled = !legs.isNull(lR, r) && !legs.text(lR, r).empty();
            if (reconciled) {
                addTo(recD, legs.money(lD, r).value_or(Money()), what);
                addTo(recK, legs.money(lK, r).value_or(Money()), what);
                deleteLeg(r);
            } else {
                const std::string text =
                    cutChars("Outstanding / " + std::string(legs.isNull(lB, r) ? std::string_view() : legs.text(lB, r)), 60);
                sqlite3_stmt* st = db.prepare("UPDATE \"Transaksies\" SET \"Periode\" = 0, \"Besonderhede\" = ? WHERE rowid = ?");
                bindText(st, 1, text);
                sqlite3_bind_int64(st, 2, legs.t.rowid[r]);
                run(db, st);
            }
        }
        NewLeg open;
        open.account = acc;
        open.period = 0;
        open.date = todayIso;
        open.description = "Opening balance";
        open.recon = "1";
        if (recK > recD) {
            open.credit = minus(recK, recD, what);
            open.debit = Money();
        } else {
            open.debit = minus(recD, recK, what);
            open.credit = Money();
        }
        insertLeg(db, open);
    }

    // Every other account, over the whole chart and all its legs.
    Money d500, k500;
    for (uint32_t a : chart.ordered) {
        const std::string& acc = chart.number[a];
        auto deleteAll = [&] {
            for (uint32_t r : legsOf[a])
                if (legs.t.alive[r]) deleteLeg(r);
        };
        if (isIncome(acc)) {
            writeBalance(db, accs.t.rowid[a], 0.0, Money(), Money());
            deleteAll();
        } else if (acc == "500/000" || acc == kProfitGenerated) {
            deleteAll();
        } else if (acc == kProfitBroughtOver) {
            d500 = accs.money(aD, a).value_or(Money());
            k500 = accs.money(aK, a).value_or(Money());
            deleteAll();
        } else if (acc == "501/000") {
            NewLeg profit;
            profit.account = acc;
            profit.period = 0;
            profit.description = "Profit in year " + closedYear;
            const Money net = minus(d500, k500, [] { return "account " + std::string(kProfitBroughtOver); });
            if (net > Money()) profit.debit = net;
            else profit.credit = -net;
            insertLeg(db, profit);
        } else if (acc >= "502/000" && !isCashDebtorCreditor(groupOf(acc))) {
            const bool hasLegs = std::any_of(legsOf[a].begin(), legsOf[a].end(), [&](uint32_t r) { return legs.t.alive[r] != 0; });
            if (!hasLegs) continue;
            deleteAll();
            const Money d = accs.money(aD, a).value_or(Money()), k = accs.money(aK, a).value_or(Money());
            NewLeg start;
            start.account = acc;
            start.period = 0;
            start.date = todayIso;
            start.description = "Start balance";
            const Money net = minus(d, k, [&] { return "account " + acc; });
            if (net > Money()) start.debit = net;
            else start.credit = -net;
            insertLeg(db, start);
        }
    }
    tx.commit();
}

}  // namespace vt::ledger
