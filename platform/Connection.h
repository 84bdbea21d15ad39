#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Money.h"
#include "TableData.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vt {

class Dataset;

// Long reads and writes of big tables (loading a million legs, ordering them, the engine's passes) call
// busyPulse() every few thousand rows, so that the window waiting for them can let its event loop turn.
// The hook decides how often that really happens; without one a pulse costs a counter.
void setBusyPulse(std::function<void()> pulse);

// Binds an amount as every money column stores it: a whole amount as an INTEGER, any other as a REAL with its
// four decimals, none as NULL.
void bindMoney(sqlite3_stmt* st, int i, std::optional<Money> m);
const std::function<void()>& busyPulseHook();
namespace detail {
extern unsigned pulseCount;
void pulseNow();
}  // namespace detail
// `rows` is how many rows the caller went through since its last pulse.
inline void busyPulse(unsigned rows = 1) {
    detail::pulseCount += rows;
    if (detail::pulseCount >= 4096) {
        detail::pulseCount = 0;
        detail::pulseNow();
    }
}

// Where a table held in memory stands against the file: enough to tell, later, which of its rows this
// connection has written since (or that it must be read whole again).
struct ChangeMark {
    int64_t totalChanges = 0;  // sqlite3_total_changes64 at the mark
    uint64_t logged = 0;       // rows reported by the update hook at the mark, every table counted
    int64_t dataVersion = 0;   // PRAGMA data_version: other connections' commits
    uint64_t rollbacks = 0;
    uint64_t logPosition = 0;  // in the table's log of written rows
};

// One table of a connection held in memory once for every dataset that shows it; each dataset keeps its
// own order, filter and current row over it.
struct SharedTable {
    std::string table;
    TableData data;
    ChangeMark mark;
    bool tracked = false;  // the connection logs the rows written to it; otherwise it is read whole again
};

// One SQLite connection: normal locking mode, rollback journal (not WAL), a busy time-out so that a
// second connection on the same file waits instead of failing. Each write outside a transaction is
// committed by itself. Used only by the thread that opened it (SQLite's multi-thread mode, no
// serialising mutex).
class Connection {
public:
    explicit Connection(std::string name = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& name() const { return name_; }
    void setDatabase(std::string path);
    const std::string& database() const { return path_; }
    // Opens the file set by setDatabase, which must exist; throws DatabaseError.
    void open() { openFile(false); }
    // Opens `path`; with `create` a missing file is made. (No overload takes a bare bool, so that
    // open("file.db") cannot pick the wrong one.)
    void open(const std::string& path, bool create = false) {
        setDatabase(path);
        openFile(create);
    }
    // Closes every dataset bound to this connection first.
    void close();
    bool connected() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }

    // Runs statements that return no rows ("DELETE FROM Transaksies").
    void execute(std::string_view sql);
    // A prepared statement kept for reuse; reset and with its bindings cleared.
    sqlite3_stmt* prepare(const std::string& sql);
    int64_t lastInsertRowid() const;
    int changes() const;

    // Transactions nest: the outermost is BEGIN IMMEDIATE, inner ones are savepoints.
    void startTransaction();
    void commit();
    void rollback();  // datasets bound to this connection read their tables again
    bool inTransaction() const { return depth_ > 0; }

    void attach(Dataset* d);
    void detach(Dataset* d);
    const std::vector<Dataset*>& datasets() const { return datasets_; }

    // The one copy of `table` that this connection's datasets share, or nullptr when none holds it.
    std::shared_ptr<SharedTable> sharedTable(std::string_view table) const;
    // Makes `t` the shared copy of its table; from here on the rows written to the table are logged.
    // Call it before reading the table, then mark() once it is read.
    void share(const std::shared_ptr<SharedTable>& t);
    ChangeMark mark(std::string_view table);
    // The rowids written to `t.table` through this connection since `t.mark` (in order, repeats
    // removed), and `t.mark` moved to now. False when that cannot be told (another connection wrote to
    // the file, a rollback, a write the log could not follow, or too many rows): read it whole then.
    bool takeWrittenRows(SharedTable& t, std::vector<int64_t>& rowids);
    // While alive, the rows a dataset writes itself are not logged: its shared copy holds them already.
    class OwnWrites {
    public:
        explicit OwnWrites(Connection& c) : c_(c) { ++c_.ownWrites_; }
        ~OwnWrites() { --c_.ownWrites_; }
        OwnWrites(const OwnWrites&) = delete;
        OwnWrites& operator=(const OwnWrites&) = delete;

    private:
        Connection& c_;
    };

    static constexpr int kBusyTimeoutMs = 10000;

private:
    void openFile(bool create);
    [[noreturn]] void fail(const std::string& what) const;
    void finalizeStatements();
    static void rowWritten(void* self, int op, const char* database, const char* table, int64_t rowid);

    struct TableLog {
        std::weak_ptr<SharedTable> shared;
        std::vector<int64_t> rows;
        uint64_t base = 0;  // log position of rows[0]
        bool overflow = false;
    };
    TableLog* logOf(std::string_view table);
    const TableLog* logOf(std::string_view table) const;

    std::string name_;
    std::string path_;
    sqlite3* db_ = nullptr;
    int depth_ = 0;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    std::vector<Dataset*> datasets_;
    std::vector<std::pair<std::string, TableLog>> logs_;  // a few tables: searched in order
    uint64_t logged_ = 0;
    uint64_t rollbacks_ = 0;
    int ownWrites_ = 0;
};

// A command that writes more than one row: everything or nothing. Rolls back unless commit() was called.
class Transaction {
public:
    explicit Transaction(Connection& c);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& c_;
    bool done_ = false;
};

}  // namespace vt
