#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace vt::test {

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The program folder the build laid out (executable, template database, "Empty.db").
std::filesystem::path builtProgramDir();

// Copies the built template database to a new year folder below `programDir` and returns its path.
std::filesystem::path makeYearFolder(const std::filesystem::path& programDir, const std::string& year);

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string readFile(const std::filesystem::path& file);

// Writes `bytes` to `file` (replacing what it held), creating the folders above it first.
void writeFile(const std::filesystem::path& file, const std::string& bytes);

// Runs one statement on an existing database file (it is never created) and returns the first column of its
// first row as text: "<null>" for NULL, "<none>" when there is no row (as for an UPDATE), "<error>" when the
// statement cannot be prepared or fails.
std::string sqlValue(const std::filesystem::path& dbFile, const std::string& query);
// The same on a connection that is already open.
std::string sqlValue(sqlite3* db, const std::string& query);
// Every row of a query, its columns joined with "|" (NULL as "~"); a query that does not prepare throws.
std::vector<std::string> sqlRows(sqlite3* db, const std::string& query);

// Runs SQL on an existing database file; a failure fails the test with SQLite's message.
void sqlExec(const std::filesystem::path& dbFile, const std::string& sql);

}  // namespace vt::test

namespace vt::test {

// A child process of the test (a real server on 127.0.0.1), ended when the object goes.
class ServerProcess {
public:
    // Starts `argv` and reads the first line it prints (the port it listens on).
    explicit ServerProcess(const std::vector<std::string>& argv);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    int port() const { return port_; }

private:
    int pid_ = -1;
    int port_ = 0;
};

// The FTP server of tests/support/ftp_server.py serving `root` to one account.
std::unique_ptr<ServerProcess> startFtpServer(const std::filesystem::path& root, const std::string& user,
                                              const std::string& password);

// The SMTP server of tests/support/smtp_server.py, keeping every message it receives in `folder` (n.eml, the
// decoded summary n.json and the attachments n-<i>.bin). With a user, it requires that account.
std::unique_ptr<ServerProcess> startSmtpServer(const std::filesystem::path& folder, const std::string& user = {},
                                               const std::string& password = {});

// A port on 127.0.0.1 that nothing listens on.
int closedPort();

}  // namespace vt::test
