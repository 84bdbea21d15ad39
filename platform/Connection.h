#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vt {

class Dataset;

// One SQLite connection: normal locking mode, rollback journal (not WAL), a busy time-out so that a
// second connection on the same file waits instead of failing. Each write outside a transaction is
// committed by itself.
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

    static constexpr int kBusyTimeoutMs = 10000;

private:
    void openFile(bool create);
    [[noreturn]] void fail(const std::string& what) const;
    void finalizeStatements();

    std::string name_;
    std::string path_;
    sqlite3* db_ = nullptr;
    int depth_ = 0;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    std::vector<Dataset*> datasets_;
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
