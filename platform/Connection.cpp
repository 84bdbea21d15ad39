#include "Connection.h"

#include <sqlite3.h>

#include <algorithm>

#include "Dataset.h"
#include "Errors.h"

namespace vt {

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
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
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
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    try {
        // Normal locking and a rollback journal, so the file can be copied or archived while it is open
        // and other connections may use it.
        execute("PRAGMA locking_mode=NORMAL");
        execute("PRAGMA journal_mode=DELETE");
        execute("PRAGMA foreign_keys=OFF");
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
    sqlite3_close_v2(db_);
    db_ = nullptr;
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
