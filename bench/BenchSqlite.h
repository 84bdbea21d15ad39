#pragma once
// Plain SQLite for the benchmarks' references: a file with its prepared statements, the binding of the
// optional values the postings write, and a copied year flushed to the disk before anything is timed.
// A failure ends the benchmark with SQLite's message.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Date.h"
#include "Money.h"

namespace vt::bench {

[[noreturn]] inline void sqliteFailed(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// An open database file and the statements prepared on it, finalized with it.
class SqliteFile {
public:
    explicit SqliteFile(const std::filesystem::path& file) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) sqliteFailed("cannot open " + file.string());
    }
    ~SqliteFile() {
        for (sqlite3_stmt* s : stmts_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            const std::string msg = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            sqliteFailed(msg + " [" + sql + "]");
        }
    }
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            sqliteFailed(sqlite3_errmsg(db_) + (" [" + sql + "]"));
        stmts_.push_back(s);
        return s;
    }
    void step(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) sqliteFailed(std::string(sqlite3_errmsg(db_)) + " [" + sqlite3_sql(s) + "]");
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
    int64_t count(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) sqliteFailed(sqlite3_errmsg(db_));
        const int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    }

private:
    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> stmts_;
};

// A database file that already exists, opened for reading and writing; what it prepares, its caller
// finalizes.
class SqliteHandle {
public:
    explicit SqliteHandle(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            sqliteFailed("cannot open " + file.string());
    }
    ~SqliteHandle() { sqlite3_close(db_); }
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;

    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) sqliteFailed(sqlite3_errmsg(db_));
        return s;
    }
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) sqliteFailed(err ? err : sql);
    }
    long long count(const std::string& sql) {
        sqlite3_stmt* s = prepare(sql);
        const long long n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    }
    void step(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) sqliteFailed(sqlite3_errmsg(db_));
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
    sqlite3* db() { return db_; }

private:
    sqlite3* db_ = nullptr;
};

inline void bindText(sqlite3_stmt* st, int i, const std::string& s) {
    sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}
inline void bindOpt(sqlite3_stmt* st, int i, const std::optional<std::string>& s) {
    if (s && !s->empty()) bindText(st, i, *s); else sqlite3_bind_null(st, i);
}
inline void bindOpt(sqlite3_stmt* st, int i, std::optional<int64_t> v) {
    if (v) sqlite3_bind_int64(st, i, *v); else sqlite3_bind_null(st, i);
}
inline void bindOpt(sqlite3_stmt* st, int i, std::optional<double> v) {
    if (v) sqlite3_bind_double(st, i, *v); else sqlite3_bind_null(st, i);
}
inline void bindOpt(sqlite3_stmt* st, int i, std::optional<Money> m) {
    if (!m) sqlite3_bind_null(st, i);
    else if (m->isWhole()) sqlite3_bind_int64(st, i, m->units() / Money::Scale);
    else sqlite3_bind_double(st, i, m->toDouble());
}
inline void bindOpt(sqlite3_stmt* st, int i, const std::optional<vt::Date>& d) {
    if (d && !d->isNull()) bindText(st, i, d->toIso()); else sqlite3_bind_null(st, i);
}

// A leg's first ten columns as the postings write them: GBRek, Periode, Datum, BetaalVerw, Faktuur,
// Besonderhede, Hoev, Debiet, Krediet, ReconBTW.
template <class Leg>
void bindLeg(sqlite3_stmt* st, const Leg& l) {
    bindOpt(st, 1, l.account);
    bindOpt(st, 2, l.period);
    bindOpt(st, 3, l.date);
    bindOpt(st, 4, l.reference);
    bindOpt(st, 5, l.invoice);
    bindOpt(st, 6, l.description);
    bindOpt(st, 7, l.hoev);
    bindOpt(st, 8, l.debit);
    bindOpt(st, 9, l.credit);
    bindOpt(st, 10, l.recon);
}

inline const char* const kCostInsert =
    "INSERT INTO CostDetail (KosteKode, Periode, Datum, Verw, Faktuur, Debiet, Krediet, Besonderhede) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

// A cost record in the columns of kCostInsert.
template <class Cost>
void bindCost(sqlite3_stmt* st, const Cost& r) {
    bindOpt(st, 1, r.code);
    bindOpt(st, 2, r.period);
    bindOpt(st, 3, r.date);
    bindOpt(st, 4, r.reference);
    bindOpt(st, 5, r.invoice);
    bindOpt(st, 6, r.debit);
    bindOpt(st, 7, r.credit);
    bindOpt(st, 8, r.description);
}

// A copied year on the disk before anything is timed: otherwise the first commit on it also waits for the
// copy's own pages to be written out.
inline void settle(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) sqliteFailed("cannot open " + file.string());
    ::fsync(fd);
    ::close(fd);
}

}  // namespace vt::bench
