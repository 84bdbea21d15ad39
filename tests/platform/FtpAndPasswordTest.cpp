/*
 * Tests two independent modules: an FTP download and password hashing. The Ftp fixture starts a
 * local server process on a temporary folder, and its tests fetch one file through a list of
 * folders, then check the returned flag, the error text and the target's content. A failed
 * download must leave the earlier target untouched, and no ".download" file may remain beside it
 * after success or failure. The password tests hash a text and verify it, then alter the stored
 * string in many ways and expect each altered form to be rejected.
 */
#include <gtest/gtest.h>

#include "FtpDownload.h"
#include "PasswordHash.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

using test::readFile;
using test::writeFile;

class Ftp : public ::testing::Test {
protected:
    // The port is known once the server has started, so src is filled in after that. Its folders
    // and file name spell out the path written first, one folder per element.
    void SetUp() override {
        writeFile(tmp / "server/public_html/example.org/files/tellixweergawe.txt", "2024f^x*Please update\n");
        server = test::startFtpServer(tmp / "server", "tellix", "s3cret");
        src.host = "127.0.0.1";
        src.port = server->port();
        src.user = "tellix";
        src.password = "s3cret";
        src.folders = {"public_html", "example.org", "files"};
        src.file = "tellixweergawe.txt";
        fs::create_directories(tmp / "program");
        target = tmp / "program/tellixweergawe.txt";
    }

    // Members are destroyed in reverse order, so the server handle goes before the folder it
    // serves from. Keep tmp declared first.
    test::TempDir tmp;
    std::unique_ptr<test::ServerProcess> server;
    FtpSource src;
    fs::path target;
};

}  // namespace

TEST_F(Ftp, DownloadsThroughTheFoldersAndOverwrites) {
    // Longer than the served file, so writing over it without truncating would leave a tail
    // behind.
    writeFile(target, "an older, longer version file that must be replaced whole\n");
    std::string err;
    ASSERT_TRUE(ftpDownload(src, target, err)) << err;
    EXPECT_EQ(readFile(target), "2024f^x*Please update\n");
    EXPECT_FALSE(fs::exists(fs::path(target.string() + ".download")));
}

TEST_F(Ftp, FailuresKeepTheEarlierFile) {
    struct Case { const char* what; FtpSource src; };
    // Each copy of the working source gets one defect, so a case fails for that reason alone.
    FtpSource wrongPassword = src, missingFolder = src, closed = src, noHost = src;
    wrongPassword.password = "wrong";
    missingFolder.folders = {"public_html", "nothere", "files"};
    closed.port = test::closedPort();
    noHost.host.clear();
    const Case cases[] = {{"wrong password", wrongPassword}, {"missing folder", missingFolder},
                          {"closed port", closed}, {"no host", noHost}};
    for (const Case& c : cases) {
        // Written anew for each case, so damage done by one cannot carry over to the next.
        writeFile(target, "2023a^x*earlier\n");
        std::string err;
        EXPECT_FALSE(ftpDownload(c.src, target, err)) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
        EXPECT_EQ(err.find("s3cret"), std::string::npos) << c.what;
        EXPECT_EQ(readFile(target), "2023a^x*earlier\n") << c.what;
        EXPECT_FALSE(fs::exists(fs::path(target.string() + ".download"))) << c.what;
    }
}

TEST_F(Ftp, AFileLargerThanTheLimitIsRefusedAndTheEarlierFileKept) {
    struct Case { const char* what; long long bytes; bool taken; };
    // The limit itself is still accepted. The last case expects a refusal, so it holds as long as
    // kMaxDownloadBytes stays below 16777216.
    const Case cases[] = {
        {"exactly the limit", kMaxDownloadBytes, true},
        {"one byte more", kMaxDownloadBytes + 1, false},
        {"many megabytes", 16ll * 1024 * 1024, false},
    };
    const fs::path served = tmp / "server/public_html/example.org/files/tellixweergawe.txt";
    for (const Case& c : cases) {
        // The prefix is 8 characters and the newline 1, so bytes - 9 fillers give exactly the
        // wanted size: 16777216 bytes take 16777207 of them.
        const std::string content = "2024f^x*" + std::string(static_cast<size_t>(c.bytes) - 9, 'x') + "\n";
        writeFile(served, content);
        writeFile(target, "2023a^x*earlier\n");
        std::string err;
        EXPECT_EQ(ftpDownload(src, target, err), c.taken) << c.what << ": " << err;
        if (c.taken) {
            EXPECT_EQ(readFile(target), content) << c.what;
        } else {
            // Shows that the size caused the refusal, not a lost connection or a failed login.
            EXPECT_NE(err.find("larger than"), std::string::npos) << c.what << ": " << err;
            EXPECT_EQ(readFile(target), "2023a^x*earlier\n") << c.what;
        }
        EXPECT_FALSE(fs::exists(fs::path(target.string() + ".download"))) << c.what;
    }
}

TEST(PasswordHash, HashesAreSaltedAndVerified) {
    std::string a = hashPassword("geheim"), b = hashPassword("geheim");
    EXPECT_NE(a, b);  // salted
    EXPECT_TRUE(isPasswordHash(a));
    EXPECT_EQ(a.find("geheim"), std::string::npos);
    EXPECT_TRUE(verifyPassword(a, "geheim"));
    EXPECT_FALSE(verifyPassword(a, "Geheim"));
    EXPECT_FALSE(verifyPassword(a, ""));
    EXPECT_FALSE(verifyPassword("geheim", "geheim"));  // a clear value is no hash
    EXPECT_TRUE(verifyPassword(hashPassword(""), ""));
    EXPECT_TRUE(equalConstantTime("abc", "abc"));
    EXPECT_FALSE(equalConstantTime("abc", "abd"));
    EXPECT_FALSE(equalConstantTime("abc", "abcd"));
}

TEST(PasswordHash, OnlyAWholeArgon2idStringCountsAsAHash) {
    const std::string hash = hashPassword("geheim");
    // Finds "p=", then the '$' that closes the parameters, and keeps that '$'. What follows is the
    // salt, a '$' and the hash.
    const std::string params = hash.substr(0, hash.find('$', hash.find("p=")) + 1);  // "$argon2id$v=19$m=..,t=..,p=..$"
    const std::string saltAndHash = hash.substr(params.size());
    struct Case { std::string what, stored; bool isHash; };
    // A 32-byte hash takes 43 unpadded Base64 characters. Cut to 42 they hold 252 bits, which is
    // 31 bytes and 4 spare bits that the final 'A' sets to zero. With "AA" added there are 45, one
    // more than a multiple of four, which no encoding produces.
    const Case cases[] = {
        {"written by this module", hash, true},
        {"the prefix alone", "$argon2id$", false},
        {"a clear password with the prefix", "$argon2id$Geheim1", false},
        {"parameters without salt and hash", params, false},
        {"salt without hash", params + saltAndHash.substr(0, saltAndHash.find('$')), false},
        {"cut short", hash.substr(0, hash.size() - 1), false},
        // One character less whose last one leaves no stray bits: it still decodes, to 31 bytes.
        {"cut short to whole bytes", hash.substr(0, hash.size() - 2) + "A", false},
        {"a length no Base64 text has", hash + "AA", false},
        {"a blank after it", hash + " ", false},
        {"a blank before it", " " + hash, false},
        {"a third field", hash + "$AAAA", false},
        {"not Base64", hash.substr(0, hash.size() - 2) + "!!", false},
        {"padded Base64", hash + "=", false},
        {"another version", std::string("$argon2id$v=16$") + hash.substr(hash.find("m=")), false},
        {"Argon2i", "$argon2i$" + hash.substr(10), false},
        {"a missing parameter", "$argon2id$v=19$m=65536,t=2$" + saltAndHash, false},
        {"a parameter of zero", "$argon2id$v=19$m=65536,t=0,p=1$" + saltAndHash, false},
        {"a parameter that is no number", "$argon2id$v=19$m=6553x,t=2,p=1$" + saltAndHash, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPasswordHash(c.stored), c.isHash) << c.what << ": " << c.stored;
        // What is no hash matches no typed text as one, not even itself.
        if (!c.isHash) {
            EXPECT_FALSE(verifyPassword(c.stored, c.stored)) << c.what;
        }
    }
    // The unaltered string still verifies, so the rejections above come from the alterations.
    EXPECT_TRUE(verifyPassword(hash, "geheim"));
}
