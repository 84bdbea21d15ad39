/*
 * Checks how the built program takes secrets from its standard input: they are not echoed, not
 * accepted when empty, and stored in a settings file that only its owner can read. Each case
 * rewrites that file in the test's own program folder, starts a copied binary as a child process
 * on a pseudo-terminal or on pipes, and types only after the prompt has appeared. Output, exit and
 * terminal state come back in one record, while the stored result is read from the file and
 * through the settings functions called in the test process. A second test calls those functions
 * directly, without a child, for empty texts.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include "InstallSettings.h"
#include "PasswordHash.h"
#include "ProgramFixture.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

using test::readFile;
using test::writeFile;

// What the program showed and how it ended, run once with its standard input on a terminal or a pipe.
struct ProgramRun {
    std::string output;  // everything that came back: the prompt, any echo, the messages
    int exitCode = -1;   // -1 when a signal ended it
    int signal = 0;
    bool echoAfter = false;  // the terminal echoes again after the program ended
};

// Runs the program binary of the program folder `dir` with `args`. Waits for `prompt`, then types
// `typed`. On a terminal (a pseudo-terminal whose other end the test holds), the terminal's settings
// are read back after the program has ended.
ProgramRun runProgram(const fs::path& exe, const std::vector<std::string>& args, bool terminal, const std::string& prompt,
               const std::string& typed) {
    int master = -1, slave = -1, in[2] = {-1, -1}, out[2] = {-1, -1};
    if (terminal) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    } else if (pipe(in) != 0 || pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The argument pointers point into the strings of argv, so argv must not grow or go away after
    // they are taken; execv needs the null at the end. All this is built before fork, so the child
    // only has to arrange its descriptors.
    std::vector<std::string> argv{exe.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargs;
    for (std::string& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (terminal) {
            // A process can take a controlling terminal only as leader of a session that has none,
            // so setsid comes first. With it, the byte \x03 typed at the other end becomes SIGINT
            // for the program, which the Ctrl-C case depends on.
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            close(master);
            close(slave);
        } else {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
        }
        execv(cargs[0], cargs.data());
        // Reached only when execv failed. _exit leaves the forked copy of the test at once,
        // without running its exit handlers, and 127 shows up as the exit code of the run.
        _exit(127);
    }
    const int readFd = terminal ? master : out[0];
    const int writeFd = terminal ? master : in[1];
    if (!terminal) {
        // The parent gives up the child's ends of the pipes. On a terminal it keeps the slave open
        // instead, because its settings are still to be read after the program has gone.
        close(in[0]);
        close(out[1]);
    }

    ProgramRun run;
    bool typedYet = false, ended = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{readFd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
            char buf[512];
            const ssize_t n = read(readFd, buf, sizeof buf);
            if (n > 0) run.output.append(buf, static_cast<size_t>(n));
        }
        // The prompt is looked for in all output so far, so one that arrives in two reads is still
        // found. Text typed before it could meet a terminal with echo still on, and the secret
        // would come back in the output.
        if (!typedYet && run.output.find(prompt) != std::string::npos) {
            typedYet = true;
            if (write(writeFd, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
                throw std::runtime_error("typing failed");
            // Closing the pipe gives the program end of input after the typed text. A terminal
            // stays open, so there end of input has to be typed as \x04.
            if (!terminal) close(in[1]);
        }
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
        // The program can end with output still unread, so the loop goes on until a poll that does
        // not wait finds nothing more.
        if (ended && (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))) break;
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the program did not end; it showed: " << run.output;
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    if (terminal) {
        termios t{};
        run.echoAfter = tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO);
        close(master);
        close(slave);
    } else {
        if (!typedYet) close(in[1]);
        close(out[0]);
    }
    return run;
}

// Gives the nine permission bits without the file type, so a regular file reads as 0600 and not
// 0100600. A file that cannot be examined gives 0, which differs from the expected mode.
mode_t modeOf(const fs::path& file) {
    struct stat st{};
    return stat(file.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class SecretEntry : public test::ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        const fs::path built = test::builtProgramDir() / "VelkorTellix";
        ASSERT_TRUE(fs::exists(built)) << "build the program first: " << built;
        // A copy in the test's own program folder, so that it writes this folder's settings file.
        exe = dir / "VelkorTellix";
        fs::copy_file(built, exe);
        settings = dir / InstallSettings::kFileName;
    }

    fs::path exe, settings;
};

}  // namespace

TEST_F(SecretEntry, SecretsAreNotEchoedNotEmptyAndLeaveTheFileReadableByItsOwnerOnly) {
    const std::string earlier = "[SMTP]\nServer=mail.example.org\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool terminal;
        const char* prompt;
        std::string typed;
        std::string secret;  // what must never come back, nor be stored in the clear
        int exitCode;        // -1: ended by Ctrl-C
        const char* message; // a text the program shows besides its prompt
        std::function<void()> check;
    };
    // The typed bytes decide how the input ends: \r\n must not leave a carriage return in the
    // stored value, \x04 on an empty line is end of input on a terminal, and \x03 is Ctrl-C. An
    // empty `secret` leaves out the echo check, as in the pipe cases, where no terminal could
    // echo.
    const Case cases[] = {
        {"master password", {"--set-master-password"}, true, "Master password: ", "Meester!1\n", "Meester!1", 0,
         nullptr, [] {
             EXPECT_TRUE(CheckMasterPassword("Meester!1"));
             EXPECT_FALSE(CheckMasterPassword("Old-master"));
         }},
        {"service code", {"--set-service-code"}, true, "Service code: ", "4711-x\n", "4711-x", 0, nullptr,
         [] { EXPECT_TRUE(CheckServiceCode("4711-x")); }},
        {"server password", {"--set-secret", "SMTP.Password"}, true, "Value of SMTP.Password: ", "smtp-Pw9\r\n",
         "smtp-Pw9", 0, nullptr, [] {
             EXPECT_EQ(InstallSettings::value("SMTP", "Password"), "smtp-Pw9");
             EXPECT_EQ(InstallSettings::value("SMTP", "Server"), "mail.example.org");
         }},
        {"server password from a pipe", {"--set-secret", "UPDATE.Password"}, false, "Value of UPDATE.Password: ",
         "ftp-Pw3\n", "", 0, nullptr, [] { EXPECT_EQ(InstallSettings::value("UPDATE", "Password"), "ftp-Pw3"); }},
        {"empty master password", {"--set-master-password"}, true, "Master password: ", "\n", "", 1,
         "The master password may not be empty", [] { EXPECT_FALSE(CheckMasterPassword("")); }},
        {"empty service code", {"--set-service-code"}, true, "Service code: ", "\n", "", 1,
         "The service code may not be empty", [] { EXPECT_FALSE(CheckServiceCode("")); }},
        {"empty master password from a pipe", {"--set-master-password"}, false, "Master password: ", "\n", "", 1,
         "The master password may not be empty", [] {}},
        {"end of input instead of a master password", {"--set-master-password"}, true, "Master password: ", "\x04",
         "", 1, "The master password may not be empty", [] {}},
        {"Ctrl-C while typing", {"--set-master-password"}, true, "Master password: ", "Halfway\x03", "Halfway", -1,
         nullptr, [] { EXPECT_FALSE(CheckMasterPassword("Halfway")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A settings file copied in from elsewhere, readable by all, that already holds a master password.
        writeFile(settings, earlier);
        fs::permissions(settings, fs::perms(0644));
        InstallSettings::setValue("SECURITY", "MasterPassword", hashPassword("Old-master"));
        // Set again after setValue, so that the program starts from 0644 whatever that call
        // leaves; the 0600 expected later must then come from the run itself.
        fs::permissions(settings, fs::perms(0644));
        const std::string before = readFile(settings);

        const ProgramRun run = runProgram(exe, c.args, c.terminal, c.prompt, c.typed);
        EXPECT_NE(run.output.find(c.prompt), std::string::npos) << run.output;
        if (!c.secret.empty()) {
            EXPECT_EQ(run.output.find(c.secret), std::string::npos) << "echoed: " << run.output;
        }
        if (c.message) {
            EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        }
        if (c.terminal) {
            EXPECT_TRUE(run.echoAfter) << "the terminal was left without echo";
        }
        // Ctrl-C must end the program by the signal itself. An ordinary exit, whatever its code,
        // leaves `signal` at 0 and fails here.
        if (c.exitCode < 0) {
            EXPECT_EQ(run.signal, SIGINT);
        } else {
            EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        }
        if (c.exitCode == 0) {
            EXPECT_EQ(modeOf(settings), 0600u);
            EXPECT_NE(readFile(settings).find("Server=mail.example.org"), std::string::npos);
            // The master password and the service code must not be found in the file as typed.
            // Values of --set-secret are left out, since their own check reads them back instead.
            if (c.args[0] != "--set-secret") {
                EXPECT_EQ(readFile(settings).find(c.secret), std::string::npos);
            }
        } else {
            EXPECT_EQ(readFile(settings), before) << "a refused secret changed the file";
            EXPECT_TRUE(CheckMasterPassword("Old-master"));
        }
        c.check();
    }
}

TEST_F(SecretEntry, AnEmptyTextNeverMatchesWhateverIsStored) {
    struct Stored { const char* what; std::optional<std::string> value; };
    const Stored stored[] = {
        {"nothing", std::nullopt},
        {"an empty value", std::string()},
        {"the hash of the empty text, from an earlier version", hashPassword("")},
        {"the hash of another text", hashPassword("x")},
        {"no hash at all", std::string("$argon2id$")},
    };
    for (const Stored& s : stored) {
        // Each round starts without a settings file, so the nullopt case has neither value stored
        // and no round sees the values of the one before.
        fs::remove(settings);
        if (s.value) {
            InstallSettings::setValue("SECURITY", "MasterPassword", *s.value);
            InstallSettings::setValue("SECURITY", "ServiceCode", *s.value);
        }
        EXPECT_FALSE(CheckMasterPassword("")) << s.what;
        EXPECT_FALSE(CheckServiceCode("")) << s.what;
    }
    // Setting one in code is refused in the same way, and changes nothing.
    InstallSettings::setMasterPassword("Meester!1");
    InstallSettings::setServiceCode("4711");
    const std::string before = readFile(settings);
    EXPECT_THROW(InstallSettings::setMasterPassword(""), std::invalid_argument);
    EXPECT_THROW(InstallSettings::setServiceCode(""), std::invalid_argument);
    EXPECT_EQ(readFile(settings), before);
    EXPECT_TRUE(CheckMasterPassword("Meester!1"));
    EXPECT_TRUE(CheckServiceCode("4711"));
}
