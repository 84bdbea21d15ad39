#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
