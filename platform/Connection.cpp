#include "Connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "Dataset.h"
#include "Errors.h"
#include "Schema.h"

namespace vt {

namespace {
std::function<void()>& pulseHook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

namespace detail {
unsigned pulseCount = 0;
void pulseNow() {
    if (pulseHook()) pulseHook()();
}
}  // namespace detail

void setBusyPulse(std::function<void()> pulse) { pulseHook() = std::move(pulse); }

void bindMoney(sqlite3_stmt* st, int i, std::optional<Money> m) {
    if (!m) sqlite3_bind_null(st, i);
    else if (m->isWhole()) sqlite3_bind_int64(st, i, m->units() / Money::Scale);
    else sqlite3_bind_double(st, i, m->toDouble());
}
const std::function<void()>& busyPulseHook() { return pulseHook(); }

Connection::Connection(std::string name) : name_(std::move(name)) {}

Connection::~Connection() {
    try {
        close();
    } catch (...) {
    }
}

void Connection::setDatabase(std::string path) {
    if (connected() && path != path_) close();
    path_ = std::move(path);
}

void Connection::fail(const std::string& what) const {
    std::string msg = what;
    if (db_) {
        msg += ": ";
        msg += sqlite3_errmsg(db_);
    }
    throw DatabaseError(msg);
}

void Connection::openFile(bool create) {
    if (connected()) return;
    if (path_.empty()) throw DatabaseError("No database file given for connection " + name_);
    // A connection is used by the thread that opened it only: SQLite's per-call mutex would cost a lock
    // for every cell read (a fifth of a million-leg open) and guard nothing.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path_.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = "Unable to open database file " + path_ + ": " +
                          (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw DatabaseError(msg);
    }
    db_ = db;
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_update_hook(db_, reinterpret_cast<void (*)(void*, int, const char*, const char*, sqlite3_int64)>(
                                 &Connection::rowWritten),
                        this);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    try {
        // Normal locking and a rollback journal, so the file can be copied or archived while it is open
        // and other connections may use it.
        execute("PRAGMA locking_mode=NORMAL");
        execute("PRAGMA journal_mode=DELETE");
        execute("PRAGMA foreign_keys=OFF");
        addMissingYearIndexes(db_);
    } catch (...) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

void Connection::finalizeStatements() {
    for (auto& [sql, st] : statements_) sqlite3_finalize(st);
    statements_.clear();
}

void Connection::close() {
    if (!db_) return;
    // Datasets go first, so none keeps a view of a file that is no longer connected.
    std::vector<Dataset*> ds = datasets_;
    for (Dataset* d : ds) d->connectionClosing();
    if (depth_ > 0) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        depth_ = 0;
    }
    finalizeStatements();
    sqlite3_update_hook(db_, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    logs_.clear();
}

void Connection::execute(std::string_view sql) {
    if (!db_) throw DatabaseError("Connection " + name_ + " is not open");
    std::string s(sql);
    char* err = nullptr;
    int rc = sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw DatabaseError(msg + " [" + s + "]");
    }
}

sqlite3_stmt* Connection::prepare(const std::string& sql) {
    if (!db_) throw DatabaseError("Connection " + name_ + " is not open");
    auto it = statements_.find(sql);
    if (it != statements_.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                           nullptr) != SQLITE_OK)
        fail("Cannot prepare [" + sql + "]");
    if (statements_.size() > 256) finalizeStatements();
    statements_.emplace(sql, st);
    return st;
}

int64_t Connection::lastInsertRowid() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }
int Connection::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

void Connection::startTransaction() {
    if (depth_ == 0)
        execute("BEGIN IMMEDIATE");
    else
        execute("SAVEPOINT vt_sp" + std::to_string(depth_));
    ++depth_;
}

void Connection::commit() {
    if (depth_ == 0) throw DatabaseError("No transaction to commit");
    if (depth_ == 1)
        execute("COMMIT");
    else
        execute("RELEASE vt_sp" + std::to_string(depth_ - 1));
    --depth_;
}

void Connection::rollback() {
    if (depth_ == 0) return;
    if (depth_ == 1) {
        // Also when SQLite has already rolled back on its own (a full disk), the state is ended here.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        std::string sp = "vt_sp" + std::to_string(depth_ - 1);
        sqlite3_exec(db_, ("ROLLBACK TO " + sp + "; RELEASE " + sp).c_str(), nullptr, nullptr, nullptr);
    }
    --depth_;
    ++rollbacks_;
    // What the datasets hold in memory may include rows that are no longer in the file.
    std::vector<Dataset*> ds = datasets_;
    for (Dataset* d : ds) d->afterRollback();
}

void Connection::attach(Dataset* d) {
    if (std::find(datasets_.begin(), datasets_.end(), d) == datasets_.end()) datasets_.push_back(d);
}

void Connection::detach(Dataset* d) {
    datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), d), datasets_.end());
}

// ------------------------------------------------------------------------------------ shared tables

namespace {

// More written rows than this since a shared table was last brought up to date: reading it whole is
// cheaper than row by row.
constexpr size_t kMaxLoggedRows = 100000;

}  // namespace

Connection::TableLog* Connection::logOf(std::string_view table) {
    for (auto& [name, log] : logs_)
        if (equalsNoCase(name, table)) return &log;
    return nullptr;
}

const Connection::TableLog* Connection::logOf(std::string_view table) const {
    for (const auto& [name, log] : logs_)
        if (equalsNoCase(name, table)) return &log;
    return nullptr;
}

void Connection::rowWritten(void* self, int, const char* database, const char* table, int64_t rowid) {
    auto* c = static_cast<Connection*>(self);
    ++c->logged_;
    if (c->ownWrites_ > 0 || std::strcmp(database, "main") != 0) return;
    // Only the tables that datasets hold are followed.
    TableLog* log = c->logOf(table);
    if (!log || log->overflow || log->shared.expired()) return;
    if (log->rows.size() >= kMaxLoggedRows) {
        log->overflow = true;
        log->rows.clear();
        log->rows.shrink_to_fit();
        return;
    }
    log->rows.push_back(rowid);
}

std::shared_ptr<SharedTable> Connection::sharedTable(std::string_view table) const {
    const TableLog* log = logOf(table);
    return log ? log->shared.lock() : nullptr;
}

void Connection::share(const std::shared_ptr<SharedTable>& t) {
    TableLog* log = logOf(t->table);
    if (!log) {
        logs_.emplace_back(t->table, TableLog{});
        log = &logs_.back().second;
    } else if (auto old = log->shared.lock(); old && old != t) {
        old->tracked = false;  // the table has a newer copy; the old one reads itself whole when refreshed
    }
    log->shared = t;
    log->base += log->rows.size();
    log->rows.clear();
    log->overflow = false;
    t->tracked = true;
}

ChangeMark Connection::mark(std::string_view table) {
    ChangeMark m;
    if (!db_) return m;
    m.totalChanges = sqlite3_total_changes64(db_);
    m.logged = logged_;
    m.rollbacks = rollbacks_;
    sqlite3_stmt* st = prepare("PRAGMA data_version");
    if (sqlite3_step(st) == SQLITE_ROW) m.dataVersion = sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
    if (const TableLog* log = logOf(table)) m.logPosition = log->base + log->rows.size();
    return m;
}

bool Connection::takeWrittenRows(SharedTable& t, std::vector<int64_t>& rowids) {
    rowids.clear();
    TableLog* log = logOf(t.table);
    const ChangeMark now = mark(t.table);
    const ChangeMark was = t.mark;
    t.mark = now;
    if (!t.tracked || !log || log->shared.lock().get() != &t) return false;
    // Every row change SQLite counted must have come through the hook: a truncating DELETE, for one,
    // does not.
    if (log->overflow || now.dataVersion != was.dataVersion || now.rollbacks != was.rollbacks ||
        static_cast<uint64_t>(now.totalChanges - was.totalChanges) != now.logged - was.logged ||
        was.logPosition < log->base) {
        log->base += log->rows.size();
        log->rows.clear();
        log->overflow = false;
        t.mark.logPosition = log->base;
        return false;
    }
    rowids.assign(log->rows.begin() + static_cast<std::ptrdiff_t>(was.logPosition - log->base), log->rows.end());
    // Only one copy follows the log: what it has taken is no longer needed.
    log->base += log->rows.size();
    log->rows.clear();
    t.mark.logPosition = log->base;
    std::sort(rowids.begin(), rowids.end());
    rowids.erase(std::unique(rowids.begin(), rowids.end()), rowids.end());
    return true;
}

Transaction::Transaction(Connection& c) : c_(c) { c_.startTransaction(); }

Transaction::~Transaction() {
    if (!done_) {
        try {
            c_.rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    c_.commit();
    done_ = true;
}

}  // namespace vt
