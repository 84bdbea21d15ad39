// Benchmarks of the dataset layer on generated years of 10k, 100k and 1M legs. Each benchmark times its
// reference in the same run and prints the ratio beside the budget, so that a slower machine does not
// turn a figure red by itself. Nothing here asserts a time.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Connection.h"
#include "Dataset.h"
#include "Filter.h"
#include "Money.h"
#include "Schema.h"
#include "TableData.h"
#include "BenchSupport.h"
#include "YearGenerator.h"

namespace fs = std::filesystem;

namespace {

using namespace vt::bench;

using Clock = std::chrono::steady_clock;

// Bumped whenever the generator writes different years, so that stale files are not reused.

const char* const kFilter = "( GBRek <> '000/000' ) and ( Periode >= 1 ) and ( Periode <= 6 )";


// The chart grows in one step: 10000 legs get 300 accounts, while 100000 and 1000000 both get
// 1000.
int accountsFor(int legs) { return legs >= 100000 ? 1000 : 300; }

// The year of that many legs, generated once and reused by later runs.
const fs::path& yearFile(int legs) {
    // The map is static and hands out references to its values. Adding to a std::map leaves
    // existing elements where they are, so a reference from an earlier call stays valid when
    // another size is added.
    static std::map<int, fs::path> files;
    auto it = files.find(legs);
    if (it != files.end()) return it->second;
    return files.emplace(legs, generatedYear("year", legs, accountsFor(legs))).first->second;
}



// The second number in statm is the resident size in pages, so it is multiplied by the page size:
// 25600 pages of 4096 bytes are 104857600 bytes. If the file cannot be read the result is 0.
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// A plain read-only SQLite connection: the reference the dataset layer is measured against.
class RawDb {
public:
    explicit RawDb(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file.string());
    }
    ~RawDb() { sqlite3_close(db_); }
    // The destructor closes the handle, so a copy would close the same handle a second time.
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    sqlite3* handle() const { return db_; }

    // The caller owns the statement and must finalize it before the RawDb goes, because
    // sqlite3_close refuses to close a connection that still has open statements. A statement that
    // does not compile throws, with SQLite's message and the SQL text.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " [" + sql + "]");
        return st;
    }

private:
    sqlite3* db_ = nullptr;
};

// SQLite's own scan of the ledger: every column of every row read once. Returns a checksum so that
// nothing is optimised away.
int64_t sqliteScan(RawDb& db) {
    sqlite3_stmt* st = db.prepare("SELECT * FROM Transaksies");
    const int n = sqlite3_column_count(st);
    int64_t sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            // The stored type decides which accessor is called, so no value is converted on the
            // way and the scan costs only the reading.
            switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: sum += sqlite3_column_int64(st, c); break;
                // The fraction is dropped, so 12.75 adds 12; the sum only has to depend on the
                // value, not to be exact.
                case SQLITE_FLOAT: sum += static_cast<int64_t>(sqlite3_column_double(st, c)); break;
                case SQLITE_TEXT: {
                    const unsigned char* p = sqlite3_column_text(st, c);
                    // Adds the length and the first byte, so "Huur" gives 4 + 72 = 76. Empty text
                    // is still zero-terminated, so p[0] may be read and adds 0.
                    sum += sqlite3_column_bytes(st, c) + p[0];
                    break;
                }
                // NULL and blob values add 1, so that they too leave a trace in the sum.
                default: ++sum; break;
            }
        }
    }
    sqlite3_finalize(st);
    return sum;
}

// SQLite answering the filter itself, for comparison with the in-memory filter.
int64_t sqliteFilterCount(RawDb& db) {
    // The condition must say the same as kFilter: the benchmarks take this count as the right
    // answer for the dataset's filter and the compiled one.
    sqlite3_stmt* st =
        db.prepare("SELECT count(*) FROM Transaksies WHERE GBRek <> '000/000' AND Periode >= 1 AND Periode <= 6");
    int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

// Both lists hold seconds, one entry for each iteration, and the counters show milliseconds.
// Medians keep one disturbed iteration from moving the result: 0.5 s against 0.2 s gives ms 500
// and ratio 2.5.
void reportRatio(benchmark::State& state, const std::vector<double>& subject, const std::vector<double>& reference,
                 double budget, const char* refName) {
    const double s = median(subject), r = median(reference);
    state.counters["ms"] = s * 1e3;
    state.counters[refName] = r * 1e3;
    state.counters["ratio"] = r > 0 ? s / r : 0;
    state.counters["budget"] = budget;
}

// The ledger table of a year file, bound to a connection of its own and not yet opened.
struct LedgerTable {
    explicit LedgerTable(const fs::path& file) {
        conn.open(file.string());
        ds.setConnection(&conn);
    }
    // The connection is declared before the dataset, which keeps a pointer to it. Members are
    // destroyed in reverse order, so the dataset goes first and never outlives its connection.
    vt::Connection conn{"bench"};
    vt::Dataset ds{"Transaksies", "Transaksies"};
};

// ---------------------------------------------------------------------------------------------------

void BM_SqliteScan(benchmark::State& state) {
    const int legs = static_cast<int>(state.range(0));
    RawDb db(yearFile(legs));
    // The loop is timed by the library itself, unlike the other benchmarks, which report their own
    // times with SetIterationTime.
    for (auto _ : state) benchmark::DoNotOptimize(sqliteScan(db));
    state.SetItemsProcessed(state.iterations() * legs);
}

// The whole ledger read into a dataset, as every window opens its tables.
void BM_OpenWhole(benchmark::State& state) {
    const int legs = static_cast<int>(state.range(0));
    const fs::path& file = yearFile(legs);
    LedgerTable ledger(file);
    vt::Dataset& ds = ledger.ds;
    RawDb ref(file);
    std::vector<double> open, scan;
    for (auto _ : state) {
        const double t = seconds([&] { ds.open(); });
        // The count is checked outside the timed part, so that a fast open that misses rows cannot
        // pass as a good figure.
        if (ds.recordCount() != legs) {
            state.SkipWithError("the dataset does not hold every leg");
            break;
        }
        // Closed again so that the next iteration has a full open to do. The reference scan
        // follows in the same iteration, so both are measured under much the same load.
        ds.close();
        scan.push_back(seconds([&] { benchmark::DoNotOptimize(sqliteScan(ref)); }));
        open.push_back(t);
        state.SetIterationTime(t);
    }
    reportRatio(state, open, scan, 2.5, "scan_ms");
    state.SetItemsProcessed(state.iterations() * legs);
}

// What an open ledger holds in memory: resident memory before and after the open.
void BM_OpenMemory(benchmark::State& state) {
    const int legs = static_cast<int>(state.range(0));
    const fs::path& file = yearFile(legs);
    LedgerTable ledger(file);
    vt::Dataset& ds = ledger.ds;
    std::vector<double> held;
    for (auto _ : state) {
        // Freed memory goes back to the system first, so that the delta is what the dataset holds.
        malloc_trim(0);
        const double before = residentBytes();
        const double t = seconds([&] { ds.open(); });
        // Taken while the dataset is still open; after the close below, the memory to be measured
        // would already be given up.
        held.push_back(residentBytes() - before);
        state.SetIterationTime(t);
        ds.close();
    }
    const double bytes = median(held);
    state.counters["held_MB"] = bytes / (1024.0 * 1024.0);
    // Bytes divided by legs, while held_MB uses 1024 * 1024: 104857600 bytes held for 1000000 legs
    // show as 100 MB and about 104.9 bytes for each leg.
    state.counters["bytes_per_leg"] = bytes / legs;
    // The budget is meant for the size of 1M legs, though the counter appears beside every size.
    state.counters["budget_MB_1M"] = 400;
}

// Switching the report filter on and off over an open ledger: each switch rebuilds the view.
void BM_Filter(benchmark::State& state) {
    const int legs = static_cast<int>(state.range(0));
    const fs::path& file = yearFile(legs);
    LedgerTable ledger(file);
    vt::Dataset& ds = ledger.ds;
    ds.open();
    // The filter text is set once, ahead of the loop; the timed part only switches the filter on
    // and off.
    ds.setFilter(kFilter);
    RawDb ref(file);
    const int64_t expected = sqliteFilterCount(ref);
    std::vector<double> on, off, where;
    for (auto _ : state) {
        const double tOn = seconds([&] { ds.setFiltered(true); });
        // Compared while the filter is still on, since switching it off brings the whole ledger
        // back.
        if (ds.recordCount() != expected) {
            state.SkipWithError("the filter shows other rows than SQLite's WHERE");
            break;
        }
        // Switching off is timed too, and it puts the full view back, so that every iteration
        // switches on from the same state.
        off.push_back(seconds([&] { ds.setFiltered(false); }));
        where.push_back(seconds([&] { benchmark::DoNotOptimize(sqliteFilterCount(ref)); }));
        on.push_back(tOn);
        state.SetIterationTime(tOn);
    }
    const double m = median(on);
    state.counters["on_ms"] = m * 1e3;
    state.counters["off_ms"] = median(off) * 1e3;
    state.counters["sqlite_where_ms"] = median(where) * 1e3;
    // Divides by all legs and not by the visible ones, because the filter has to test each row:
    // 1000000 legs in 0.04 s are 25 million tests per second, above the budget of 20 million.
    state.counters["row_tests_per_s"] = m > 0 ? legs / m : 0;
    state.counters["budget_min_per_s"] = 20e6;
    state.counters["visible"] = static_cast<double>(expected);
}

// The ledger loaded into a TableData the way the datasets hold it (money in units, dates as serials),
// so that the compiled filter can be timed on its own, without the view around it.
vt::TableData loadTableData(RawDb& db) {
    const vt::TableDef* def = vt::findYearTable("Transaksies");
    // The rowid comes first, so table column i is result column i + 1 in everything below, and the
    // column count is one less than the statement's.
    sqlite3_stmt* st = db.prepare("SELECT rowid, * FROM Transaksies");
    const int n = sqlite3_column_count(st) - 1;
    vt::TableData data;
    for (int i = 0; i < n; ++i) {
        vt::ColumnInfo ci;
        ci.name = sqlite3_column_name(st, i + 1);
        const vt::ColumnDef* cd = def->column(ci.name);
        // A column the schema does not know is kept as Untyped with width 0, and its values are
        // then stored as text.
        ci.kind = cd ? cd->kind : vt::FieldKind::Untyped;
        ci.width = cd ? cd->width : 0;
        data.columns.push_back(ci);
        // columns and cols run in parallel: the description and the values of a column share one
        // index.
        data.cols.emplace_back(ci.kind);
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Each row adds one entry to rowid, one to alive and one to every column, so that a row
        // number means the same leg in all of them.
        data.rowid.push_back(sqlite3_column_int64(st, 0));
        data.alive.push_back(1);
        for (int i = 0; i < n; ++i) {
            vt::ColumnStore& c = data.cols[static_cast<size_t>(i)];
            const int t = sqlite3_column_type(st, i + 1);
            // NULL is dealt with before the kind is looked at, for every kind alike. The
            // pushNull() keeps the column as long as the others.
            if (t == SQLITE_NULL) {
                c.pushNull();
                continue;
            }
            switch (c.kind()) {
                case vt::FieldKind::Text:
                case vt::FieldKind::Memo:
                case vt::FieldKind::Untyped:
                    c.pushText(std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, i + 1)),
                                                static_cast<size_t>(sqlite3_column_bytes(st, i + 1))));
                    break;
                case vt::FieldKind::Double: c.pushReal(sqlite3_column_double(st, i + 1)); break;
                case vt::FieldKind::Money:
                    // SQLite may hold an amount as an integer or as a real. A whole 25 becomes 25
                    // * Scale units without passing through floating point; other amounts go
                    // through fromDouble().
                    c.pushInt(t == SQLITE_INTEGER ? sqlite3_column_int64(st, i + 1) * vt::Money::Scale
                                                  : vt::Money::fromDouble(sqlite3_column_double(st, i + 1)).units());
                    break;
                case vt::FieldKind::Date: {
                    int32_t serial = 0;
                    const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i + 1));
                    // Text that does not parse as a date is stored as NULL, because leaving it out
                    // would shift all later rows of this column.
                    if (vt::parseDateSerial(std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(st, i + 1))), serial))
                        c.pushInt(serial);
                    else
                        c.pushNull();
                    break;
                }
                default: c.pushInt(sqlite3_column_int64(st, i + 1)); break;
            }
        }
    }
    sqlite3_finalize(st);
    return data;
}

// The compiled filter alone: one matches() per row.
void BM_FilterMatches(benchmark::State& state) {
    const int legs = static_cast<int>(state.range(0));
    RawDb db(yearFile(legs));
    const vt::TableData data = loadTableData(db);
    // Compiled once against the loaded columns, before the loop, so the figure holds only the
    // calls to matches().
    const auto filter = vt::CompiledFilter::compile(kFilter, data);
    const int64_t expected = sqliteFilterCount(db);
    std::vector<double> times;
    for (auto _ : state) {
        int64_t hits = 0;
        const double t = seconds([&] {
            // Summing the hits gives the number to check against SQLite, and it also keeps the
            // compiler from dropping the loop.
            for (size_t r = 0; r < data.rowCount(); ++r) hits += filter->matches(data, r);
        });
        if (hits != expected) {
            state.SkipWithError("the filter passes other rows than SQLite's WHERE");
            break;
        }
        times.push_back(t);
        state.SetIterationTime(t);
    }
    const double m = median(times);
    state.counters["row_tests_per_s"] = m > 0 ? legs / m : 0;
    state.counters["budget_min_per_s"] = 20e6;
}

// The chart of accounts as master and the ledger as its detail on GBRek, ordered by account, period
// and date: every account visited, and every one of its legs read, as the detailed ledger does.
void BM_MasterDetailWalk(benchmark::State& state) {
    const int legs = static_cast<int>(state.range(0));
    const fs::path& file = yearFile(legs);
    vt::Connection conn("bench");
    conn.open(file.string());
    vt::Dataset accounts("Kodelys", "Kodelys");
    accounts.setConnection(&conn);
    accounts.setIndexFieldNames("GBRek");
    accounts.open();
    vt::Dataset detail("Transaksies", "Transaksies");
    detail.setConnection(&conn);
    detail.setIndexFieldNames("GBRek;Periode;Datum");
    // Links the two datasets on GBRek, so that moving the accounts changes which legs the detail
    // shows. The walk below depends on this.
    detail.setMaster(&accounts, "GBRek", "GBRek");
    // The same table without order or master, whose open is the reference for the walk.
    vt::Dataset plain("Plain", "Transaksies");
    plain.setConnection(&conn);

    std::vector<double> walk, linkedOpen, open;
    for (auto _ : state) {
        open.push_back(seconds([&] { plain.open(); }));
        plain.close();

        // The linked open is timed apart from the walk, so that its cost can be shown by itself
        // and also added in.
        linkedOpen.push_back(seconds([&] { detail.open(); }));
        // The fields are looked up once before the walk, which leaves the search by name out of
        // the timing.
        vt::Field debit = detail.field("Debiet"), credit = detail.field("Krediet");
        int64_t seen = 0;
        vt::Money net;
        const double t = seconds([&] {
            for (accounts.first(); !accounts.eof(); accounts.next()) {
                // The detail starts again at first() for each account; an account without legs is
                // at eof at once and adds nothing.
                for (detail.first(); !detail.eof(); detail.next()) {
                    // An empty side is skipped. Debits are added and credits taken off, so a debit
                    // of 100 and a credit of 100 leave net at zero.
                    if (!debit.isNull()) net += debit.asMoney();
                    if (!credit.isNull()) net -= credit.asMoney();
                    ++seen;
                }
            }
        });
        detail.close();
        // The count shows a leg missed or read twice, such as one whose account is not in the
        // chart; the zero balance shows amounts read wrongly.
        if (seen != legs || !net.isZero()) {
            state.SkipWithError("the walk did not see every leg once, or the legs do not balance");
            break;
        }
        walk.push_back(t);
        state.SetIterationTime(t);
    }
    reportRatio(state, walk, open, 1.5, "open_ms");
    const double o = median(open);
    state.counters["linked_open_ms"] = median(linkedOpen) * 1e3;
    // Adds the linked open to the walk: with 0.6 s for that open, 0.4 s for the walk and 0.5 s for
    // the plain open, this is 2.0 while the plain ratio is 0.8.
    state.counters["ratio_with_linked_open"] = o > 0 ? (median(linkedOpen) + median(walk)) / o : 0;
    state.SetItemsProcessed(state.iterations() * legs);
}

// One leg to append: values as read from a generated year.
struct NewLeg {
    std::string account, ref, invoice, text, recon;
    int64_t period = 0;
    bool hasPeriod = false;
    vt::Date date;
    double hoev = 0;
    bool hasHoev = false, hasDebit = false, hasCredit = false;
    vt::Money debit, credit;
};

// Reads the first n legs by number; a file with fewer gives a shorter list.
std::vector<NewLeg> legsToAppend(const fs::path& file, int n) {
    RawDb db(file);
    sqlite3_stmt* st = db.prepare(
        "SELECT GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, Hoev, Debiet, Krediet, ReconBTW "
        "FROM Transaksies ORDER BY Nr");
    // NULL comes back as an empty string, so the two cannot be told apart afterwards.
    auto text = [&](int c) {
        const unsigned char* p = sqlite3_column_text(st, c);
        return p ? std::string(reinterpret_cast<const char*>(p)) : std::string();
    };
    auto money = [&](int c) {
        return sqlite3_column_type(st, c) == SQLITE_INTEGER ? vt::Money::fromWhole(sqlite3_column_int64(st, c))
                                                            : vt::Money::fromDouble(sqlite3_column_double(st, c));
    };
    std::vector<NewLeg> out;
    // The size is tested before the step, so no row is fetched beyond the n that are wanted.
    while (static_cast<int>(out.size()) < n && sqlite3_step(st) == SQLITE_ROW) {
        NewLeg l;
        l.account = text(0);
        l.hasPeriod = sqlite3_column_type(st, 1) != SQLITE_NULL;
        l.period = sqlite3_column_int64(st, 1);
        // Text that is not a date leaves the date of the leg as it was constructed.
        if (auto d = vt::Date::parse(text(2))) l.date = *d;
        l.ref = text(3);
        l.invoice = text(4);
        l.text = text(5);
        l.hasHoev = sqlite3_column_type(st, 6) != SQLITE_NULL;
        l.hoev = sqlite3_column_double(st, 6);
        l.hasDebit = sqlite3_column_type(st, 7) != SQLITE_NULL;
        if (l.hasDebit) l.debit = money(7);
        l.hasCredit = sqlite3_column_type(st, 8) != SQLITE_NULL;
        if (l.hasCredit) l.credit = money(8);
        l.recon = text(9);
        out.push_back(std::move(l));
    }
    sqlite3_finalize(st);
    return out;
}

// 10k legs appended through a dataset inside one transaction, as a large posting writes them; the
// reference is the same rows through one prepared INSERT in one transaction.
void BM_Append10k(benchmark::State& state) {
    constexpr int kAppend = 10000;
    const fs::path& source = yearFile(10000);
    const std::vector<NewLeg> rows = legsToAppend(source, kAppend);
    const fs::path copy = benchDir() / "append-scratch.db";
    const fs::path refCopy = benchDir() / "append-scratch-ref.db";

    std::vector<double> appendTimes, insertTimes;
    for (auto _ : state) {
        // Fresh copies for every iteration: both sides start from the same 10000 legs, and rows
        // from an earlier iteration cannot add up.
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        fs::copy_file(source, refCopy, fs::copy_options::overwrite_existing);
        double t = 0;
        {
            // The block ends the dataset and its connection before the reference starts, so
            // neither is open while the other side is timed.
            LedgerTable ledger(copy);
            vt::Dataset& ds = ledger.ds;
            ds.open();
            vt::Field gbrek = ds.field("GBRek"), periode = ds.field("Periode"), datum = ds.field("Datum"),
                      verw = ds.field("BetaalVerw"), faktuur = ds.field("Faktuur"),
                      besonderhede = ds.field("Besonderhede"), hoev = ds.field("Hoev"), debiet = ds.field("Debiet"),
                      krediet = ds.field("Krediet"), recon = ds.field("ReconBTW");
            t = seconds([&] {
                vt::Transaction tx(ledger.conn);
                for (const NewLeg& l : rows) {
                    ds.append();
                    gbrek.setString(l.account);
                    // A missing period, quantity or amount is not set at all, so the new record
                    // keeps whatever append() gave it.
                    if (l.hasPeriod) periode.setInteger(l.period);
                    datum.setDate(l.date);
                    verw.setString(l.ref);
                    faktuur.setString(l.invoice);
                    besonderhede.setString(l.text);
                    if (l.hasHoev) hoev.setDouble(l.hoev);
                    if (l.hasDebit) debiet.setMoney(l.debit);
                    if (l.hasCredit) krediet.setMoney(l.credit);
                    recon.setString(l.recon);
                    ds.post();
                }
                // The commit is inside the timed part, as it is for the reference below.
                tx.commit();
            });
            // The source already holds 10000 legs, so after the append the dataset must show
            // 20000.
            if (ds.recordCount() != 2 * kAppend) {
                state.SkipWithError("the dataset does not show the appended legs");
                break;
            }
        }
        double r = 0;
        {
            // Opened through vt::Connection like the other side, so that whatever open() sets up
            // holds for both.
            vt::Connection conn("ref");
            conn.open(refCopy.string());
            sqlite3* db = conn.handle();
            r = seconds([&] {
                sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
                sqlite3_stmt* st = nullptr;
                sqlite3_prepare_v2(db,
                                   "INSERT INTO Transaksies (GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, "
                                   "Hoev, Debiet, Krediet, ReconBTW) VALUES (?,?,?,?,?,?,?,?,?,?)",
                                   -1, &st, nullptr);
                for (const NewLeg& l : rows) {
                    // Empty text is bound as NULL, the counterpart of text() in legsToAppend(),
                    // which turns NULL into an empty string.
                    auto bindText = [&](int i, const std::string& s) {
                        if (s.empty())
                            sqlite3_bind_null(st, i);
                        else
                            sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
                    };
                    // Whole amounts are bound as integers and the rest as reals, the two forms
                    // that money() reads back in legsToAppend().
                    auto bindMoney = [&](int i, bool has, vt::Money m) {
                        if (!has)
                            sqlite3_bind_null(st, i);
                        else if (m.isWhole())
                            sqlite3_bind_int64(st, i, m.units() / vt::Money::Scale);
                        else
                            sqlite3_bind_double(st, i, m.toDouble());
                    };
                    bindText(1, l.account);
                    if (l.hasPeriod) sqlite3_bind_int64(st, 2, l.period); else sqlite3_bind_null(st, 2);
                    // The string from toIso() may be a temporary that is gone before the step
                    // below. Binding with SQLITE_TRANSIENT makes SQLite take its own copy.
                    bindText(3, l.date.toIso());
                    bindText(4, l.ref);
                    bindText(5, l.invoice);
                    bindText(6, l.text);
                    if (l.hasHoev) sqlite3_bind_double(st, 7, l.hoev); else sqlite3_bind_null(st, 7);
                    bindMoney(8, l.hasDebit, l.debit);
                    bindMoney(9, l.hasCredit, l.credit);
                    bindText(10, l.recon);
                    sqlite3_step(st);
                    sqlite3_reset(st);
                }
                sqlite3_finalize(st);
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            });
        }
        appendTimes.push_back(t);
        insertTimes.push_back(r);
        state.SetIterationTime(t);
    }
    // The error code keeps remove() from throwing, so the counters are still set if a scratch file
    // cannot be deleted. A break out of the loop passes here too.
    std::error_code ec;
    fs::remove(copy, ec);
    fs::remove(refCopy, ec);
    const double m = median(appendTimes), ref = median(insertTimes);
    state.counters["ms"] = m * 1e3;
    state.counters["insert_ms"] = ref * 1e3;
    // This benchmark prints its ratio without a budget beside it.
    state.counters["ratio"] = ref > 0 ? m / ref : 0;
    state.counters["legs_per_s"] = m > 0 ? kAppend / m : 0;
}

// Shared by the benchmarks that depend on the size of the year; they read the argument back as
// state.range(0).
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SqliteScan)->Apply(sizes);
// UseManualTime makes the library count what SetIterationTime reports, so the reference and the
// checks inside the loop stay out of the printed time.
BENCHMARK(BM_OpenWhole)->Apply(sizes)->UseManualTime();
// The number of iterations is fixed at three, so the library does not choose one by running time,
// and the median is the middle one of three opens.
BENCHMARK(BM_OpenMemory)->Apply(sizes)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Filter)->Apply(sizes)->UseManualTime();
BENCHMARK(BM_FilterMatches)->Apply(sizes)->UseManualTime();
BENCHMARK(BM_MasterDetailWalk)->Apply(sizes)->UseManualTime();
// It takes no size, since it works on the year of 10000 legs throughout; five iterations bound the
// number of file copies.
BENCHMARK(BM_Append10k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
