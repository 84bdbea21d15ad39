/*
 * Exercises mail sending in three layers: the text checks for addresses, HTML and hosts, then
 * sendMail against a local SMTP test server, then the backup wizard that sends its archives
 * through the same kind of server. The server leaves a JSON summary of each accepted message in
 * the inbox folder, and received() reads these back once the send has returned, so an empty list
 * proves that nothing got through. Tests that call sendMail pass their settings directly, while
 * wizard tests store them in InstallSettings before the form exists. A ModalDriver must be told of
 * each dialog before the click that raises it, because that click blocks until the dialog is
 * answered.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <chrono>
#include <functional>

#include "BackupF.h"
#include "DataUnit.h"
#include "InstallSettings.h"
#include "Mail.h"
#include "ModalDriver.h"
#include "ProgramFixture.h"
#include "ProgramFolder.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// The wizard puts the reason for a failure after this text, so tests use it both as the expected
// dialog text and as a prefix. It has to match the program's wording character for character,
// spacing included.
const char* const kMailFailed =
    "An error occurred while sending back up.Please retry and if the error continues, contact our office.";

using test::readFile;
using test::writeFile;

// Incompressible bytes of every value, so that an attachment that is not passed on byte for byte shows.
std::string binaryBytes(std::size_t size) {
    // The fixed starting value gives the same bytes on every run, so a failure can be repeated.
    std::string s(size, '\0');
    unsigned x = 4711;
    for (auto& c : s) {
        // Unsigned arithmetic wraps around by definition, so the overflow here is intended. With a
        // 32-bit unsigned, the first round turns 4711 into 1749903380.
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of such a generator repeat quickly; the
        // lowest one merely alternates. From 1749903380 the shift gives 26701, whose low byte is
        // 77.
        c = static_cast<char>(x >> 16);
    }
    return s;
}

// The messages the test server received, as it summed them up (n.json), in the order received.
std::vector<QJsonObject> received(const fs::path& folder) {
    std::vector<QJsonObject> out;
    // Counting starts at 1 and stops at the first number without a file, so an empty inbox gives
    // an empty list and a gap would hide whatever comes after it.
    for (int n = 1; fs::exists(folder / (std::to_string(n) + ".json")); ++n)
        out.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(readFile(folder / (std::to_string(n) + ".json"))))
                          .object());
    return out;
}

// A missing key or a value that is no array gives an empty list, so a comparison with the expected
// recipients fails in the ordinary way instead of needing a check first.
QStringList strings(const QJsonValue& v) {
    QStringList out;
    for (const QJsonValue& e : v.toArray()) out << e.toString();
    return out;
}

class Mail : public test::ProgramFolderTest {
protected:
    // The inbox folder has to exist before a test starts its server on it. FormData is the global
    // the program's forms work with, so it is created before any TBackupForm.
    void SetUp() override {
        ProgramFolderTest::SetUp();
        fs::create_directories(inbox);
        FormData = new TFormData();
    }
    // The forms are local to the test bodies and are gone by now, so the data module can be freed.
    // The global is set to null so that no later test meets a dangling pointer.
    void TearDown() override {
        delete FormData;
        FormData = nullptr;
        ProgramFolderTest::TearDown();
    }

    // No user or password is set, so no login is asked for unless a test adds both. The returned
    // copy is the valid starting point from which tests change single fields.
    SmtpSettings localServer(int port) const {
        SmtpSettings s;
        s.server = "127.0.0.1";
        s.port = port;
        s.security = "none";  // the only server without TLS that is accepted is one on this computer
        s.sender = "books@tellix.example";
        return s;
    }
    // Stores for the wizard what localServer() gives to sendMail directly. The two SUPPORT
    // addresses become the To recipients of each mail, ahead of the copy to the user's own
    // address.
    void installMailSettings(int port) {
        InstallSettings::setValue("SMTP", "Server", "127.0.0.1");
        InstallSettings::setValue("SMTP", "Port", std::to_string(port));
        InstallSettings::setValue("SMTP", "Security", "none");
        InstallSettings::setValue("SMTP", "Sender", "books@tellix.example");
        InstallSettings::setValue("SUPPORT", "Mail1", "help@wevra.example");
        InstallSettings::setValue("SUPPORT", "Mail2", "desk@wevra.example");
    }

    // One button drives the wizard through all its pages; only its caption changes, from
    // "continue" to "Finish" on the last page.
    static void next(TBackupForm& form) { test::click(form.VoortButton); }

    // Backs up `years` to the program folder and answers Yes to the mail question: the wizard is on "StuurEpos".
    static void backUpForMail(TBackupForm& form, test::ModalDriver& driver, const QStringList& years) {
        // Both answers are queued before the first click, in the order the dialogs appear. They
        // also count in driver.seen(), so a dialog raised later by a test is the third one, at
        // index 2.
        driver.expect({"Backup complete", mrOk});
        driver.expect({"- Can only be sent by e-mail. ", mrYes});
        next(form);
        next(form);
        // Each year must already have its folder when the wizard lists the years: value(0) is null
        // for a name that is not found, and the call through it would crash.
        for (const QString& y : years) form.StelselList->findItems(y, Qt::MatchExactly).value(0)->setCheckState(Qt::Checked);
        next(form);
        next(form);
        // A failed ASSERT leaves only this helper, not the test that called it. The caller then
        // carries on from the wrong page and reports further failures.
        ASSERT_EQ(form.currentPageName(), "BackupPage");
        next(form);
        ASSERT_EQ(form.currentPageName(), "StuurEpos");
    }

    // Initialised while the fixture is constructed, which works because tmp belongs to the base
    // class and is ready by then. The folder itself is made in SetUp().
    fs::path inbox = tmp / "inbox";
};

}  // namespace

// The pairs in the table mark where the limits lie. A hyphen may stand inside a domain label but
// not begin it, an underscore is accepted before the @ but not after it, and a dot may neither
// lead nor be doubled. The case with a line break matters most: text after CR LF would otherwise
// become a header of its own.
TEST(MailText, AddressesAreSingleAndPlain) {
    struct Case {
        const char* text;
        bool address;
    };
    const Case cases[] = {
        {"ann@example.com", true},
        {"ann.smith+books@mail.example.co.za", true},
        {"a_b-c@x-y.example", true},
        {"", false},
        {"ann", false},
        {"ann@", false},
        {"@example.com", false},
        {"ann@example", false},            // no top-level domain
        {"ann@@example.com", false},
        {"ann@example..com", false},
        {"ann@-example.com", false},
        {".ann@example.com", false},
        {"ann..smith@example.com", false},
        {"ann smith@example.com", false},
        {"ann@example.com, bob@example.com", false},  // a list
        {"ann@example.com;bob@example.com", false},
        {"Ann <ann@example.com>", false},  // a display name
        {"ann@example.com\r\nBcc: all@example.com", false},
        {"\"ann\"@example.com", false},
        {"ann@exam_ple.com", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isEmailAddress(c.text), c.address) << c.text;
}

// The ampersand has to be escaped without touching the entities just produced: were it replaced
// after the angle brackets, "<" would end up as "&amp;lt;". Text that already looks escaped is
// escaped again, so the reader sees the five characters of "&amp;" as typed.
TEST(MailText, HtmlEscapeShowsTheTextAsTyped) {
    EXPECT_EQ(htmlEscape("Disk full"), "Disk full");
    EXPECT_EQ(htmlEscape("<b>A & B</b> \"q\" 'a'"), "&lt;b&gt;A &amp; B&lt;/b&gt; &quot;q&quot; &#39;a&#39;");
    EXPECT_EQ(htmlEscape("&amp;"), "&amp;amp;");
}

// The answer decides whether a connection without encryption is accepted, so the whole host name
// has to be judged. A test of the beginning alone would let "127.0.0.1.example.com" through, and
// an empty name does not count as local either.
TEST(MailText, OnlyThisComputerIsLoopback) {
    for (const char* host : {"localhost", "LocalHost", "127.0.0.1", "127.1.2.3", "::1"}) EXPECT_TRUE(isLoopbackHost(host)) << host;
    for (const char* host : {"", "128.0.0.1", "10.0.0.1", "mail.example.com", "localhost.example.com", "127.0.0.1.example.com"})
        EXPECT_FALSE(isLoopbackHost(host)) << host;
}

TEST_F(Mail, SettingsThatCannotBeUsedAreRefusedBeforeConnecting) {
    // A server that counts connections would see none: every case fails before a socket is opened.
    auto server = test::startSmtpServer(inbox);
    // The attachment really exists, so only the case that names another path can fail because of a
    // file.
    writeFile(tmp / "a.zip", "zip");
    struct Case {
        const char* what;
        // Spoils one thing in settings and a message that are otherwise valid, which ties the
        // failure to that one change.
        std::function<void(SmtpSettings&, MailMessage&)> change;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"no server", [](SmtpSettings& s, MailMessage&) { s.server.clear(); }, "no mail server"},
        {"plain text to another computer", [](SmtpSettings& s, MailMessage&) { s.server = "192.0.2.1"; },
         "unencrypted"},
        {"unknown security", [](SmtpSettings& s, MailMessage&) { s.security = "ssl3"; }, "unknown mail security"},
        {"a host that is a URL", [](SmtpSettings& s, MailMessage&) { s.server = "127.0.0.1/evil?x"; }, "host name"},
        {"no sender", [](SmtpSettings& s, MailMessage&) { s.sender.clear(); }, "sender"},
        {"no recipient", [](SmtpSettings&, MailMessage& m) { m.to.clear(); }, "no recipient"},
        {"a header in an address", [](SmtpSettings&, MailMessage& m) { m.cc = {"a@b.example\r\nBcc: x@y.example"}; },
         "not an e-mail address"},
        {"a missing attachment", [](SmtpSettings&, MailMessage& m) { m.attachments = {"/nonexistent/x.zip"}; },
         "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Settings and message are built anew in each round, so a change made by one case cannot
        // reach the next.
        SmtpSettings s = localServer(server->port());
        // The fields are filled by position: To, Cc, subject, HTML body, attachments.
        MailMessage m{{"help@wevra.example"}, {}, "Subject", "body", {tmp / "a.zip"}};
        c.change(s, m);
        std::string error;
        EXPECT_FALSE(sendMail(s, m, error));
        // Checking for the reason as well keeps a case from passing because sendMail failed over
        // something else.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_TRUE(received(inbox).empty());
}

TEST_F(Mail, AMessageArrivesWithRecipientsBodyAndAttachment) {
    auto server = test::startSmtpServer(inbox, "tellix", "s3cret pass");
    // 300 * 1024 gives 307200 bytes, far more than one network packet or line of text holds.
    const std::string bytes = binaryBytes(300 * 1024);
    writeFile(tmp / "ABC2024.ZIP", bytes);
    SmtpSettings s = localServer(server->port());
    s.user = "tellix";
    s.password = "s3cret pass";
    MailMessage m;
    m.to = {"help@wevra.example", "desk@wevra.example"};
    m.cc = {"ann@example.com"};
    m.subject = "Support for Velkor Tellix";
    // In SMTP a line with a single dot ends the data, so the sender has to double a leading dot
    // and the receiver removes it again. The comparison of the html field below shows that the
    // text survives this unchanged.
    m.htmlBody = "Sent by Ann:Disk full\r\n.\r\nA line of one dot must not end the message.";
    m.attachments = {tmp / "ABC2024.ZIP"};
    std::string error;
    ASSERT_TRUE(sendMail(s, m, error)) << error;
    const auto mails = received(inbox);
    // A fatal check, since mails[0] would be undefined for an empty list.
    ASSERT_EQ(mails.size(), 1u);
    const QJsonObject& mail = mails[0];
    EXPECT_EQ(mail["login"].toString(), "tellix");
    EXPECT_EQ(mail["mail_from"].toString(), "books@tellix.example");
    // These are the envelope recipients, To followed by Cc. The headers are checked apart from
    // them: the To header joins just its own two addresses with a comma and a space.
    EXPECT_EQ(strings(mail["rcpt_tos"]), (QStringList{"help@wevra.example", "desk@wevra.example", "ann@example.com"}));
    EXPECT_EQ(mail["subject"].toString(), "Support for Velkor Tellix");
    EXPECT_EQ(mail["from"].toString(), "books@tellix.example");
    EXPECT_EQ(mail["to"].toString(), "help@wevra.example, desk@wevra.example");
    EXPECT_EQ(mail["cc"].toString(), "ann@example.com");
    EXPECT_EQ(mail["content_type"].toString(), "multipart/mixed");
    EXPECT_EQ(mail["html"].toString().toStdString(), m.htmlBody);
    const QJsonArray attachments = mail["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].toObject()["filename"].toString(), "ABC2024.ZIP");
    EXPECT_EQ(attachments[0].toObject()["content_type"].toString(), "application/zip");
    // The "file" entry names the copy the server stored in the inbox. Comparing inside EXPECT_TRUE
    // keeps a mismatch from printing all the binary bytes.
    EXPECT_TRUE(readFile(inbox / attachments[0].toObject()["file"].toString().toStdString()) == bytes);
}

TEST_F(Mail, AFailureIsReportedWithoutTheSecret) {
    auto server = test::startSmtpServer(inbox, "tellix", "right");
    writeFile(tmp / "a.zip", "zip");
    struct Case {
        const char* what;
        int port;
        const char* security;
        const char* password;
    };
    // A server that cannot encrypt gets nothing, the password least of all, when encryption is asked for.
    const Case cases[] = {{"wrong password", server->port(), "none", "wrong-secret"},
                          {"refused connection", test::closedPort(), "none", "wrong-secret"},
                          {"no STARTTLS offered", server->port(), "starttls", "right"},
                          {"no TLS spoken", server->port(), "tls", "right"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmtpSettings s = localServer(c.port);
        s.security = c.security;
        s.user = "tellix";
        s.password = c.password;
        std::string error;
        MailMessage m{{"help@wevra.example"}, {}, "Subject", "body", {tmp / "a.zip"}};
        // Limits given here replace the defaults used by the shorter call, so a server that does
        // not speak TLS cannot hold up the test for long.
        EXPECT_FALSE(sendMail(s, m, error, MailLimits{3, 5, 5, 10}));
        EXPECT_FALSE(error.empty());
        // This is a plain search for the characters. For the last two cases the password is
        // "right", so an error text containing that word in any sense would fail here.
        EXPECT_EQ(error.find(c.password), std::string::npos) << error;
    }
    EXPECT_TRUE(received(inbox).empty());
}

TEST_F(Mail, TheWizardMailsEachFreshBackupToSupport) {
    auto server = test::startSmtpServer(inbox);
    installMailSettings(server->port());
    test::makeYearFolder(dir, "Alpha2024");
    test::makeYearFolder(dir, "Beta2024");
    // An older automatic backup of the same year lies beside the new archives. The check for
    // exactly one attachment per mail shows that it is left out.
    writeFile(dir / "Alpha2024_autobk_10.zip", "not sent");
    TBackupForm form;
    test::ModalDriver driver;
    const int result = test::runModal(form, [&] {
        backUpForMail(form, driver, {"Alpha2024", "Beta2024"});
        // The backup is made: there is no way back into the pages before it.
        EXPECT_FALSE(form.TerugButton->isEnabled());
        // The handler is called directly because clicking a disabled button does nothing. The page
        // must stay the same even then.
        form.TerugButtonClick();
        EXPECT_EQ(form.currentPageName(), "StuurEpos");
        EXPECT_EQ(form.VoortButton->text(), "continue");
        // The markup in the name and description, and the blanks around the address, come back
        // below as escaped text and as a trimmed Cc address.
        form.Edit1->setText("Ann <b>");
        form.Edit2->setText(" ann@example.com ");
        form.Memo1->setPlainText("Disk full & <script>x</script>");
        next(form);
        EXPECT_EQ(form.currentPageName(), "EposBoodskap");
        EXPECT_EQ(form.VoortButton->text(), "Finish");
        next(form);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
    const auto mails = received(inbox);
    // One mail goes out per backed-up year, in the order of the years, so the index into the mails
    // below is also the index into the names.
    ASSERT_EQ(mails.size(), 2u);
    const char* years[] = {"Alpha2024", "Beta2024"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(years[i]);
        const QJsonObject& mail = mails[static_cast<std::size_t>(i)];
        EXPECT_EQ(mail["subject"].toString(), "Support for Velkor Tellix");
        EXPECT_EQ(strings(mail["rcpt_tos"]), (QStringList{"help@wevra.example", "desk@wevra.example", "ann@example.com"}));
        EXPECT_EQ(mail["cc"].toString(), "ann@example.com");
        EXPECT_EQ(mail["html"].toString(), "Sent by Ann &lt;b&gt;:Disk full &amp; &lt;script&gt;x&lt;/script&gt;");
        const QJsonArray attachments = mail["attachments"].toArray();
        ASSERT_EQ(attachments.size(), 1);
        const std::string name = std::string(years[i]) + ".ZIP";
        EXPECT_EQ(attachments[0].toObject()["filename"].toString().toStdString(), name);
        // The archive remains in the program folder after the wizard has closed and serves as the
        // reference for what was sent.
        EXPECT_TRUE(readFile(inbox / attachments[0].toObject()["file"].toString().toStdString()) == readFile(dir / name));
    }
}

TEST_F(Mail, TheWizardRefusesAMailItCannotSend) {
    auto server = test::startSmtpServer(inbox);
    installMailSettings(server->port());
    test::makeYearFolder(dir, "Alpha2024");
    struct Case {
        const char* description;
        const char* address;
        const char* message;
    };
    const Case cases[] = {
        {"", "ann@example.com", "description"},
        {"  \n ", "ann@example.com", "description"},
        {"Disk full", "", "e-mail address"},
        {"Disk full", "ann@example.com; bob@example.com", "e-mail address"},
        {"Disk full", "Ann", "e-mail address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.description) + "|" + c.address);
        TBackupForm form;
        test::ModalDriver driver;
        test::runModal(form, [&] {
            backUpForMail(form, driver, {"Alpha2024"});
            // Only a word of the dialog text is given, enough to tell which of the two fields was
            // refused.
            driver.expect({c.message, mrOk});
            form.Edit1->setText("Ann");
            form.Edit2->setText(c.address);
            form.Memo1->setPlainText(c.description);
            next(form);
            EXPECT_EQ(form.currentPageName(), "StuurEpos");
            // The wizard stays on the page after a refusal, so the test has to end the modal run
            // itself or it would not return.
            form.setModalResult(mrCancel);
        });
        // Three dialogs: the two answered in backUpForMail() and the refusal.
        EXPECT_EQ(driver.seen().size(), 3);
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
    }
    EXPECT_TRUE(received(inbox).empty());
}

TEST_F(Mail, TheWizardReportsAMailThatCouldNotBeSent) {
    // Nothing listens on this port, so the settings are valid and the failure comes only from
    // connecting.
    installMailSettings(test::closedPort());
    test::makeYearFolder(dir, "Alpha2024");
    TBackupForm form;
    test::ModalDriver driver;
    test::runModal(form, [&] {
        backUpForMail(form, driver, {"Alpha2024"});
        driver.expect({kMailFailed, mrOk});
        form.Edit1->setText("Ann");
        form.Edit2->setText("ann@example.com");
        form.Memo1->setPlainText("Disk full");
        next(form);
        // The wizard moves to its last page even when the mail failed; the dialog alone tells the
        // user.
        EXPECT_EQ(form.currentPageName(), "EposBoodskap");
        form.setModalResult(mrCancel);
    });
    // Fatal, because the next line reads the third entry.
    ASSERT_EQ(driver.seen().size(), 3);
    EXPECT_TRUE(driver.seen()[2].startsWith(kMailFailed)) << driver.seen()[2].toStdString();
    EXPECT_TRUE(driver.unexpected().isEmpty());
}

namespace {

// The test server in one of its modes that misbehave after the message: "stall" or "refuse".
std::unique_ptr<test::ServerProcess> startMisbehavingSmtpServer(const fs::path& folder, const std::string& mode) {
    // VT_TEST_SUPPORT_DIR has to be defined by the build. The script runs under a fixed
    // interpreter path, which therefore must exist on the test machine.
    const fs::path script = fs::path(VT_TEST_SUPPORT_DIR) / "smtp_server.py";
    return std::make_unique<test::ServerProcess>(
        std::vector<std::string>{"/usr/bin/python3", script.string(), "--after-data=" + mode, folder.string()});
}

}  // namespace

TEST_F(Mail, AServerThatStallsOrRefusesAfterTheDataIsReportedInTime) {
    writeFile(tmp / "a.zip", binaryBytes(200 * 1024));
    struct Case {
        const char* mode;
        // Every part has to occur in the error. For "refuse" that means the reply code as well as
        // the sentence behind it.
        std::vector<const char*> reason;  // parts of the error text
    };
    const Case cases[] = {
        {"stall", {"did not answer in time"}},
        // The server's own words, not a bare verdict of the mail client.
        {"refuse", {"554", "Refused by the test server: the attachment looks like spam"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto server = startMisbehavingSmtpServer(inbox, c.mode);
        SmtpSettings s = localServer(server->port());
        MailMessage m{{"help@wevra.example"}, {}, "Subject", "body", {tmp / "a.zip"}};
        std::string error;
        // A steady clock is used because a change of the system time would spoil the measurement.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(sendMail(s, m, error, MailLimits{3, 2, 2, 60}));
        // The cast cuts off fractions: 3.9 s counts as 3 and passes, 4.0 s fails. Two waits of 2 s
        // would therefore break the limit below.
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        EXPECT_LT(seconds.count(), 4) << error;  // one wait of 2 s for the reply that never comes, no second one
        for (const char* part : c.reason) EXPECT_NE(error.find(part), std::string::npos) << error;
    }
    EXPECT_TRUE(received(inbox).empty());
}

TEST_F(Mail, TheWizardStaysAliveWhileTheServerTakesItsTimeAndShowsItsReason) {
    test::makeYearFolder(dir, "Alpha2024");
    struct Case {
        const char* mode;
        const char* reason;  // in the message after the fixed text
        bool slow;           // still waiting for the server a moment into the send
    };
    const Case cases[] = {
        {"stall", "did not answer in time", true},
        {"refuse", "554 5.7.1 Refused by the test server: the attachment looks like spam", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto server = startMisbehavingSmtpServer(inbox, c.mode);
        installMailSettings(server->port());
        // The wizard takes its waiting time from the settings, so the short limit is set here and
        // not passed as an argument.
        InstallSettings::setValue("SMTP", "Timeout", "2");
        TBackupForm form;
        test::ModalDriver driver;
        // What the window looks like a moment into the send, seen by a timer of its own event loop.
        bool looked = false, buttonsOff = false, closed = false;
        std::chrono::steady_clock::duration took{};
        test::runModal(form, [&] {
            backUpForMail(form, driver, {"Alpha2024"});
            driver.expect({kMailFailed, mrOk});
            form.Edit1->setText("Ann");
            form.Edit2->setText("ann@example.com");
            form.Memo1->setPlainText("Disk full");
            // Armed before the click, since next() returns only when the send is over. It can fire
            // in between only if the wizard keeps processing events while it waits, which is what
            // this test is after.
            QTimer::singleShot(300, &form, [&] {
                looked = true;
                buttonsOff = !form.VoortButton->isEnabled() && !form.TerugButton->isEnabled() &&
                             !form.BitBtn3->isEnabled();
                form.repaint();
                closed = form.close();  // the window refuses to go while its mail is on the way
            });
            const auto start = std::chrono::steady_clock::now();
            next(form);
            took = std::chrono::steady_clock::now() - start;
            EXPECT_EQ(form.currentPageName(), "EposBoodskap");
            // The buttons were off during the send and have to be usable again after a failure, or
            // the user could not leave the wizard.
            EXPECT_TRUE(form.VoortButton->isEnabled());
            EXPECT_TRUE(form.BitBtn3->isEnabled());
            form.setModalResult(mrCancel);
        });
        // A refusal may arrive before the 300 ms are up, and the timer then sees a window that is
        // no longer sending. Only the stalled server guarantees that the look falls within the
        // send.
        if (c.slow) {
            EXPECT_TRUE(looked);
            EXPECT_TRUE(buttonsOff);
            EXPECT_FALSE(closed);
        }
        EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(took).count(), 4);
        ASSERT_EQ(driver.seen().size(), 3);
        EXPECT_TRUE(driver.seen()[2].startsWith(kMailFailed)) << driver.seen()[2].toStdString();
        EXPECT_TRUE(driver.seen()[2].contains(c.reason)) << driver.seen()[2].toStdString();
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join("|").toStdString();
    }
    EXPECT_TRUE(received(inbox).empty());
}
