/*
 * Gives tests disposable surroundings: temporary folders, year folders copied from the built
 * template, direct SQLite access and child server processes. The SQL helpers call SQLite itself,
 * and those taking a path open and close their own connection for each call. Folders and servers
 * are tied to objects whose destructors clean up, so a test has to keep the object alive as long
 * as it uses the path or port. The template and the server scripts are found through paths
 * compiled in as macros.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vt::test {

// create_directory returns false when the folder already exists, and then another random name is
// tried. Accepting only a folder made here means the destructor never deletes one that belonged to
// something else.
TempDir::TempDir() {
    std::random_device rd;
    fs::path base = fs::temp_directory_path();
    for (int tries = 0; tries < 100; ++tries) {
        fs::path p = base / ("vt-test-" + std::to_string(rd()));
        if (fs::create_directory(p)) { path_ = p; return; }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing, which in a
    // destructor would end the test program.
    fs::remove_all(path_, ec);
}

fs::path builtProgramDir() { return fs::path(VT_PROGRAM_DIR); }

fs::path makeYearFolder(const fs::path& programDir, const std::string& year) {
    fs::path folder = programDir / year;
    fs::create_directories(folder);
    // Calling this again for the same year puts the template's content back over whatever the test
    // had changed.
    fs::copy_file(builtProgramDir() / "VelkorTellixDataFile.db", folder / "VelkorTellixDataFile.db",
                  fs::copy_options::overwrite_existing);
    return folder;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be read as soon as the function returns.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string sqlValue(sqlite3* db, const std::string& query) {
    sqlite3_stmt* st = nullptr;
    std::string out = "<error>";
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        out = "<none>";
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            auto t = sqlite3_column_text(st, 0);
            // SQLite owns the text and frees it on finalize, so it is copied into out first.
            out = t ? reinterpret_cast<const char*>(t) : "<null>";
        } else if (rc != SQLITE_DONE) {
            out = "<error>";
        }
    }
    sqlite3_finalize(st);
    return out;
}

// A row of 1, NULL and 'x' becomes "1|~|x". When preparing fails, st is still null, so the throw
// leaves no statement behind.
std::vector<std::string> sqlRows(sqlite3* db, const std::string& query) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db) + std::string(" [") + query + "]");
    std::vector<std::string> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            if (i) row += "|";
            row += sqlite3_column_type(st, i) == SQLITE_NULL ? "~" : reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        }
        out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
}

// A missing file gives "<error>", because the open flags do not include creation. The inner call
// has finalized its statement by the time of sqlite3_close, which would otherwise refuse to close.
std::string sqlValue(const fs::path& dbFile, const std::string& query) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(dbFile.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr);
    std::string out = sqlValue(h, query);
    sqlite3_close(h);
    return out;
}

void sqlExec(const fs::path& dbFile, const std::string& sql) {
    sqlite3* h = nullptr;
    sqlite3_open_v2(dbFile.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr);
    char* err = nullptr;
    const int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err);
    // EXPECT rather than ASSERT lets the function carry on to free the message and close the
    // handle. Statements before the failing one stay in effect unless the SQL opened a transaction
    // itself.
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(h);
}

}  // namespace vt::test

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace vt::test {

// The child's standard output becomes a pipe on which the parent waits for the port, so a
// constructed object means the server has announced itself. argv[0] must be a path, as execv does
// not search PATH.
ServerProcess::ServerProcess(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the parent, and closes the pipe, so the parent reads end of file.
        _exit(127);
    }
    // With the parent's own write end still open, fgets would never see end of file from a child
    // that died without printing.
    close(fds[1]);
    pid_ = pid;
    std::FILE* f = fdopen(fds[0], "r");
    char line[64] = {0};
    bool got = f && std::fgets(line, sizeof line, f);
    // Only one line is read; whatever the server prints to standard output later has no reader.
    if (f) std::fclose(f);
    port_ = got ? std::atoi(line) : 0;
    // atoi gives 0 for text that is no number. The destructor does not run when a constructor
    // throws, so the child is killed and reaped here.
    if (port_ <= 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        throw std::runtime_error("the test server did not start: " + argv[0]);
    }
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waiting for the child avoids a zombie and means the server has ended before the test
        // goes on, for instance to remove its folder.
        waitpid(pid_, nullptr, 0);
    }
}

std::unique_ptr<ServerProcess> startFtpServer(const fs::path& root, const std::string& user,
                                              const std::string& password) {
    fs::path script = fs::path(VT_TEST_SUPPORT_DIR) / "ftp_server.py";
    return std::make_unique<ServerProcess>(
        std::vector<std::string>{"/usr/bin/python3", script.string(), root.string(), user, password});
}

std::unique_ptr<ServerProcess> startSmtpServer(const fs::path& folder, const std::string& user,
                                               const std::string& password) {
    fs::path script = fs::path(VT_TEST_SUPPORT_DIR) / "smtp_server.py";
    std::vector<std::string> argv{"/usr/bin/python3", script.string(), folder.string()};
    // Without a user the script gets no account arguments, and a password given alone is ignored.
    if (!user.empty()) {
        argv.push_back(user);
        argv.push_back(password);
    }
    return std::make_unique<ServerProcess>(argv);
}

int closedPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname then reads back.
    a.sin_port = 0;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    close(s);  // bound and closed: nothing listens there now
    return port;
}

}  // namespace vt::test
