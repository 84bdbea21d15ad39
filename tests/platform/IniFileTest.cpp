/*
 * Pins the behaviour of IniFile by writing exact bytes to a settings file, working on it through
 * an IniFile object, and comparing what save() leaves on disk byte for byte. Reads are checked
 * through a fresh object or the one just written, so both the file and the in-memory state are
 * covered. Edits collect in the object and reach the disk at save(), while the static setValue
 * does load, change and save in one call. The later tests turn to the file itself: its mode, the
 * temporary used while saving, symbolic links and failures.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>
#include <system_error>

#include "IniFile.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

using test::readFile;
using test::writeFile;

// Reduces the status to its permission bits, so that a result can be compared with an octal value
// such as 0644. fs::status follows symbolic links, so for a link this is the mode of the target.
fs::perms modeOf(const fs::path& p) { return fs::status(p).permissions() & fs::perms::mask; }

// Sets the process umask for the life of the object, so that a mode the code sets on purpose can be told
// apart from the one a plain creation would give.
class Umask {
public:
    // umask() sets the new mask and returns the old one in the same call. The mask belongs to the
    // whole process, so the destructor must put it back or later tests would create files with the
    // wrong mode.
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

// A settings file the way users leave them: comments, blank lines, spacing, mixed spelling.
const std::string kFaktuur =
    "; Invoice settings of ABC2024\n"
    "[Opstelling]\n"
    "Tipe = 1\n"
    "\n"
    "# numbering\n"
    "[FAKTUUR]\n"
    "VOORVOEGSEL=INV\n"
    "NOMMER=7\n"
    "\n"
    "; bank\n"
    "[BANKBESONDERHEDE]\n"
    "BANK=Eerste Bank\n";

// GoogleTest builds a new fixture object for each test, so every test starts with its own TempDir
// and no settings file in it.
class Ini : public ::testing::Test {
protected:
    fs::path file() const { return tmp / "FAKTUUR.INI"; }
    test::TempDir tmp;
};

}  // namespace

// Loads and saves without any write in between, so a line the parser can't make sense of, such as
// "[broken", has to be carried through as it stands instead of being dropped or tidied.
TEST_F(Ini, SavingUnchangedKeepsEveryByte) {
    const std::string cases[] = {
        kFaktuur,
        "[A]\r\nk=1\r\n\r\n; note\r\n[B]\r\nx = y \r\n",   // CRLF
        "\xEF\xBB\xBF[A]\nk=1\n",                         // UTF-8 byte order mark
        "[A]\nk=1",                                        // no line ending at the end
        "[A]\r\nk=1\nj=2\r\n",                             // mixed endings
        "top=before any section\n[A]\nno equals sign here\n  ; indented comment\n[broken\n",
        "\n\n\n",
        "",
    };
    for (const std::string& text : cases) {
        writeFile(file(), text);
        IniFile(file()).save();
        EXPECT_EQ(readFile(file()), text) << text;
    }
}

TEST_F(Ini, ReadsValuesBySectionAndKeyWithoutRegardToCase) {
    struct Case {
        std::string text;
        const char* section;
        const char* key;
        const char* expected;  // "<default>" when the reader's default is expected
    };
    const Case cases[] = {
        {"[OPSTELLING]\nTIPE=0\n", "OPSTELLING", "TIPE", "0"},
        {"[opstelling]\ntipe=0\n", "OPSTELLING", "TIPE", "0"},
        {"[OPSTELLING]\nTIPE=0\n", "Opstelling", "Tipe", "0"},
        {"[ OPSTELLING ]\n  TIPE  =   0  \n", "OPSTELLING", "TIPE", "0"},
        {"[A]\nk=\tinner  blanks kept\t\n", "A", "k", "inner  blanks kept"},
        {"[A]\nk=b=c\n", "A", "k", "b=c"},
        {"[A]\nk=\n", "A", "k", ""},                  // present but empty: not the default
        {"[A]\nk=\"quoted\"\n", "A", "k", "\"quoted\""},  // quotes are part of the value
        {"[A]\r\nk=crlf\r\n", "A", "k", "crlf"},
        {"\xEF\xBB\xBF[A]\nk=bom\n", "A", "k", "bom"},
        {"[A]\nk=1\nk=2\n", "A", "k", "1"},           // first occurrence wins
        {"[A]\nk=1\n[a]\nk=2\nj=3\n", "A", "k", "1"},
        {"[A]\nk=1\n[a]\nj=3\n", "A", "j", "<default>"},  // a duplicate section is not looked into
        {"[A]\n; k=1\n# k=2\n", "A", "k", "<default>"},
        {"[A]\n  ;k=1\n", "A", "k", "<default>"},
        {"k=1\n[A]\n", "A", "k", "<default>"},          // before any section
        {"[A]\n[B]\nk=1\n", "A", "k", "<default>"},
        {"[A]\nk=1\n", "B", "k", "<default>"},
        {"[A]\nkey=1\n", "A", "ke", "<default>"},
        {"[AB]\nk=1\n", "A", "k", "<default>"},
        {"", "A", "k", "<default>"},
    };
    for (const Case& c : cases) {
        writeFile(file(), c.text);
        IniFile ini(file());
        // The marker text is passed as the default, which tells a key that is present but empty
        // (result "") from one that isn't found (result "<default>").
        EXPECT_EQ(ini.readString(c.section, c.key, "<default>"), c.expected) << c.text;
        // keyExists has to agree with readString on every case: it is true exactly where the
        // reader didn't fall back to its default.
        EXPECT_EQ(ini.keyExists(c.section, c.key), std::string(c.expected) != "<default>") << c.text;
    }
}

TEST_F(Ini, MissingFileReadsAsEmptyAndIsNotCreatedByReading) {
    IniFile ini(file());
    EXPECT_EQ(ini.readString("BANKBESONDERHEDE", "BANK", "Bank se naam"), "Bank se naam");
    EXPECT_EQ(ini.readInteger("OPSTELLING", "TIPE", 1), 1);
    EXPECT_FALSE(ini.readBool("COSTING", "GEBRUIK", false));
    EXPECT_FALSE(ini.sectionExists("OPSTELLING"));
    EXPECT_TRUE(ini.sections().empty());
    EXPECT_FALSE(fs::exists(file()));
}

// A value counts only if the whole text, less surrounding blanks, is one decimal integer that fits
// 64 bits. "12abc" therefore gives the default and not 12, and the twenty-digit number gives the
// default instead of a clipped value.
TEST_F(Ini, ReadsIntegersAndFallsBackToTheDefault) {
    struct Case {
        const char* value;
        std::int64_t expected;  // with default -99
    };
    // 2147483648 is one more than a 32-bit int can hold. INT64_MIN has no positive counterpart, so
    // a parser that read the digits first and negated them afterwards would overflow on it.
    const Case cases[] = {
        {"12", 12},       {"0", 0},         {" -7 ", -7},    {"+3", 3},          {"007", 7},
        {"2147483648", 2147483648LL},       {"-9223372036854775808", INT64_MIN},
        {"12abc", -99},   {"abc", -99},     {"", -99},       {"1.5", -99},       {"0x10", -99},
        {"1 2", -99},     {"+-1", -99},     {"-+1", -99},    {"++1", -99},       {"-", -99},
        {"+", -99},       {"99999999999999999999", -99},
    };
    for (const Case& c : cases) {
        writeFile(file(), std::string("[FAKTUUR]\nNOMMER=") + c.value + "\n");
        EXPECT_EQ(IniFile(file()).readInteger("faktuur", "nommer", -99), c.expected) << '"' << c.value << '"';
    }
    // Here the key itself is missing, where the cases above had a key with an unusable value; both
    // roads must end at the default.
    writeFile(file(), "[FAKTUUR]\n");
    EXPECT_EQ(IniFile(file()).readInteger("FAKTUUR", "NOMMER", 42), 42);
}

// Each value is read with both defaults. Equal results mean the text decided, as "2" gives true
// twice; results that follow the default, as for "yes", mean the text was not accepted as an
// integer.
TEST_F(Ini, ReadsBooleansAsIntegers) {
    struct Case {
        const char* value;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    };
    const Case cases[] = {
        {"1", true, true},     {"0", false, false},  {"2", true, true},    {"-1", true, true},
        {" 0 ", false, false}, {"00", false, false}, {"yes", false, true}, {"true", false, true},
        {"", false, true},     {"1x", false, true},
    };
    for (const Case& c : cases) {
        writeFile(file(), std::string("[COSTING]\nGEBRUIK=") + c.value + "\n");
        IniFile ini(file());
        EXPECT_EQ(ini.readBool("COSTING", "GEBRUIK", false), c.whenDefaultFalse) << '"' << c.value << '"';
        EXPECT_EQ(ini.readBool("COSTING", "GEBRUIK", true), c.whenDefaultTrue) << '"' << c.value << '"';
    }
    writeFile(file(), "[COSTING]\n");
    EXPECT_TRUE(IniFile(file()).readBool("COSTING", "GEBRUIK", true));
    EXPECT_FALSE(IniFile(file()).readBool("COSTING", "GEBRUIK", false));
}

TEST_F(Ini, WritingAnExistingKeyChangesOnlyItsValue) {
    writeFile(file(), kFaktuur);
    IniFile ini(file());
    ini.writeInteger("OPSTELLING", "TIPE", 0);      // spelt "[Opstelling]" / "Tipe = 1" in the file
    ini.writeString("faktuur", "voorvoegsel", "KN");
    ini.save();
    // The expected text is the original with just the two values swapped, so any other byte that
    // changed fails the test. The counts 8 and 15 are the lengths of the old "Tipe = 1" and
    // "VOORVOEGSEL=INV".
    std::string expected = kFaktuur;
    expected.replace(expected.find("Tipe = 1"), 8, "Tipe = 0");
    expected.replace(expected.find("VOORVOEGSEL=INV"), 15, "VOORVOEGSEL=KN");
    EXPECT_EQ(readFile(file()), expected);
    EXPECT_EQ(IniFile(file()).readInteger("OPSTELLING", "TIPE", 1), 0);
}

// The blanks between the equals sign and the value stay, while those after the old value go with
// it. Reading "v=w" back shows that the line is split at its first equals sign only.
TEST_F(Ini, WritingReplacesTheWholeOldValue) {
    writeFile(file(), "[A]\nk =  long old value  \nj=2\n");
    IniFile ini(file());
    ini.writeString("A", "k", "v=w");
    ini.save();
    EXPECT_EQ(readFile(file()), "[A]\nk =  v=w\nj=2\n");
    EXPECT_EQ(IniFile(file()).readString("A", "k"), "v=w");
}

// Writing must hit the same occurrence that reading finds, or a value just written would not be
// the one read back. The new key likewise goes into the first [A], after its last key line "k=2",
// and not into the repeated [a].
TEST_F(Ini, WritingADuplicatedKeyChangesTheFirstOccurrence) {
    const std::string text = "[A]\nk=1\nk=2\n[a]\nk=3\n";
    writeFile(file(), text);
    IniFile ini(file());
    ini.writeString("a", "K", "9");
    ini.writeString("A", "new", "n");
    ini.save();
    EXPECT_EQ(readFile(file()), "[A]\nk=9\nk=2\nnew=n\n[a]\nk=3\n");
}

// Blank lines and comments ahead of the next header stay with that header. Three insertions
// through one object also show that positions are still right after earlier ones have pushed the
// later lines down.
TEST_F(Ini, NewKeyGoesAfterTheLastKeyOfItsSection) {
    writeFile(file(), kFaktuur);
    IniFile ini(file());
    ini.writeString("OPSTELLING", "EXTRA", "x");
    ini.writeInteger("Faktuur", "Stap", 2);
    ini.writeString("BANKBESONDERHEDE", "TAK", "Sentrum");  // last section of the file
    ini.save();
    EXPECT_EQ(readFile(file()),
              "; Invoice settings of ABC2024\n"
              "[Opstelling]\n"
              "Tipe = 1\n"
              "EXTRA=x\n"
              "\n"
              "# numbering\n"
              "[FAKTUUR]\n"
              "VOORVOEGSEL=INV\n"
              "NOMMER=7\n"
              "Stap=2\n"
              "\n"
              "; bank\n"
              "[BANKBESONDERHEDE]\n"
              "BANK=Eerste Bank\n"
              "TAK=Sentrum\n");
}

// With no key line to follow, the header is the anchor; placing the key at the end of the section
// would put it below the comment that introduces [B].
TEST_F(Ini, NewKeyOfASectionWithoutKeysGoesRightAfterItsHeader) {
    writeFile(file(), "[A]\n\n; about B\n[B]\nk=1\n");
    IniFile ini(file());
    ini.writeString("A", "first", "1");
    ini.save();
    EXPECT_EQ(readFile(file()), "[A]\nfirst=1\n\n; about B\n[B]\nk=1\n");
}

TEST_F(Ini, NewSectionIsAppendedAtTheEnd) {
    struct Case {
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {kFaktuur, kFaktuur + "[KREDIETNOTA]\nNOMMER=1\n"},
        {"[A]\nk=1", "[A]\nk=1\n[KREDIETNOTA]\nNOMMER=1\n"},  // the old last line gets its line ending
        {"[A]\r\nk=1", "[A]\r\nk=1\r\n[KREDIETNOTA]\r\nNOMMER=1\r\n"},
        {"top=1\n", "top=1\n[KREDIETNOTA]\nNOMMER=1\n"},
        {"", "[KREDIETNOTA]\nNOMMER=1\n"},
    };
    for (const Case& c : cases) {
        writeFile(file(), c.before);
        IniFile ini(file());
        ini.writeInteger("KREDIETNOTA", "NOMMER", 1);
        // The new section is visible through the object before save() has written it.
        EXPECT_TRUE(ini.sectionExists("kredietnota"));
        ini.save();
        EXPECT_EQ(readFile(file()), c.after) << c.before;
    }
}

// Sections and keys come out in the order they were first written, and booleans are stored as 1
// and 0, the form readBool understands.
TEST_F(Ini, NewFileUsesLineFeedsAndTheGivenOrder) {
    const fs::path ab = tmp / "Autobackup.ini";
    IniFile ini(ab);
    ini.writeString("AUTOBACKUP", "STELSEL", "ABC2024");
    ini.writeInteger("AUTOBACKUP", "TELLER", 10);
    ini.writeBool("COSTING", "GEBRUIK", true);
    ini.writeBool("COSTING", "ANDER", false);
    EXPECT_FALSE(fs::exists(ab)) << "nothing reaches the disk before save()";
    ini.save();
    EXPECT_EQ(readFile(ab), "[AUTOBACKUP]\nSTELSEL=ABC2024\nTELLER=10\n[COSTING]\nGEBRUIK=1\nANDER=0\n");
}

// Covers the three ways a line can be produced: a changed value, a key inserted into a section and
// a section appended at the end. Each must take the CRLF ending of the file, since a bare line
// feed would leave it with mixed endings.
TEST_F(Ini, CrLfFileStaysCrLf) {
    writeFile(file(), "[OPSTELLING]\r\nTIPE=1\r\n\r\n[FAKTUUR]\r\nNOMMER=7\r\n");
    IniFile ini(file());
    ini.writeInteger("OPSTELLING", "TIPE", 0);
    ini.writeString("OPSTELLING", "NUUT", "n");
    ini.writeString("BANKBESONDERHEDE", "BANK", "b");
    ini.save();
    EXPECT_EQ(readFile(file()),
              "[OPSTELLING]\r\nTIPE=0\r\nNUUT=n\r\n\r\n[FAKTUUR]\r\nNOMMER=7\r\n[BANKBESONDERHEDE]\r\nBANK=b\r\n");
}

// If the three mark bytes were taken as part of the first line, it would not begin with '[' and
// the section would go unrecognised.
TEST_F(Ini, ByteOrderMarkIsKeptAndNotPartOfTheFirstSection) {
    writeFile(file(), "\xEF\xBB\xBF[KONTANTVLOEI]\nGEBRUIK=1\n");
    IniFile ini(file());
    EXPECT_EQ(ini.sections(), std::vector<std::string>{"KONTANTVLOEI"});
    ini.writeBool("KONTANTVLOEI", "GEBRUIK", false);
    ini.save();
    EXPECT_EQ(readFile(file()), "\xEF\xBB\xBF[KONTANTVLOEI]\nGEBRUIK=0\n");
}

TEST_F(Ini, ListsSectionsAndKeysInFileOrderAsSpelt) {
    writeFile(file(), "k0=top\n[Beta]\nZ=1\n; y=2\nA=2\nz=3\n[alpha]\nq=1\n[BETA]\nextra=1\n[Empty]\n");
    IniFile ini(file());
    // [BETA] repeats [Beta] in another spelling, so it is not listed again and its key "extra"
    // doesn't show up under "beta". In the same way "z=3" is a repeat of "Z=1", and "k0" belongs
    // to no section.
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Beta", "alpha", "Empty"}));
    EXPECT_EQ(ini.keys("beta"), (std::vector<std::string>{"Z", "A"}));
    EXPECT_TRUE(ini.keys("Empty").empty());
    EXPECT_TRUE(ini.sectionExists("EMPTY"));
    // An empty and a missing section both give no keys; only sectionExists tells them apart.
    EXPECT_TRUE(ini.keys("missing").empty());
    EXPECT_FALSE(ini.sectionExists("missing"));
}

// All occurrences within the section go, here "k=1" and "K=2". Were just the first removed, the
// second would take its place and the key would still exist. The same key in [B] is left alone.
TEST_F(Ini, EraseKeyRemovesOnlyItsLines) {
    writeFile(file(), "[A]\nk=1\n; note\nK=2\nj=3\n[B]\nk=4\n");
    IniFile ini(file());
    EXPECT_TRUE(ini.eraseKey("a", "k"));
    EXPECT_FALSE(ini.keyExists("A", "k"));
    EXPECT_FALSE(ini.eraseKey("A", "k"));
    EXPECT_FALSE(ini.eraseKey("C", "k"));
    ini.save();
    EXPECT_EQ(readFile(file()), "[A]\n; note\nj=3\n[B]\nk=4\n");
}

TEST_F(Ini, RefusesNamesAndValuesThatWouldBreakTheFile) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each of these would be read back as something else: "A]" ends the header early, "k=j" splits
    // at the wrong place, "[k" looks like a header, ";k" and "#k" like comments, outer blanks are
    // trimmed away, and "v\nB=1" would add a second key.
    const Case cases[] = {
        {"", "k", "v"},  {"A]", "k", "v"},  {"A\nB", "k", "v"}, {" A", "k", "v"},  {"A ", "k", "v"},
        {"A", "", "v"},  {"A", "k=j", "v"}, {"A", "[k", "v"},   {"A", ";k", "v"},  {"A", "#k", "v"},
        {"A", " k", "v"}, {"A", "k\r", "v"}, {"A", "k", "v\nB=1"}, {"A", "k", "v\r"},
    };
    writeFile(file(), kFaktuur);
    IniFile ini(file());
    for (const Case& c : cases)
        EXPECT_THROW(ini.writeString(c.section, c.key, c.value), std::invalid_argument)
            << c.section << " / " << c.key << " / " << c.value;
    // Saving after all the refusals shows that a refused write leaves nothing behind, for instance
    // an empty section [A] added before its key was rejected.
    ini.save();
    EXPECT_EQ(readFile(file()), kFaktuur);
}

TEST_F(Ini, SetValueWritesAtOnceAndKeepsTheRest) {
    writeFile(file(), kFaktuur);
    IniFile::setValue(file(), "faktuur", "NOMMER", "8");
    IniFile::setValue(file(), "KREDIETNOTA", "NOMMER", "1");
    std::string expected = kFaktuur;
    expected.replace(expected.find("NOMMER=7"), 8, "NOMMER=8");
    expected += "[KREDIETNOTA]\nNOMMER=1\n";
    EXPECT_EQ(readFile(file()), expected);

    // setValue also works where no file exists yet and creates it.
    const fs::path fresh = tmp / "COST.INI";
    IniFile::setValue(fresh, "COSTING", "GEBRUIK", "0");
    EXPECT_EQ(readFile(fresh), "[COSTING]\nGEBRUIK=0\n");
}

// The leftover temporary carries the name a save would use, so an interrupted save must neither
// block the next one nor leak its text into the result.
TEST_F(Ini, SaveReplacesTheFileAndLeavesNoTemporary) {
    writeFile(file(), kFaktuur);
    writeFile(tmp / "FAKTUUR.INI.tmp", "left over by an interrupted save");
    IniFile ini(file());
    ini.writeInteger("FAKTUUR", "NOMMER", 8);
    ini.save();
    EXPECT_FALSE(fs::exists(tmp / "FAKTUUR.INI.tmp"));
    EXPECT_EQ(IniFile(file()).readInteger("FAKTUUR", "NOMMER", 0), 8);
    // Counts the directory entries: just the settings file may remain, whatever name a temporary
    // had.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

TEST_F(Ini, NewFileGetsTheCreateModeAndAnExistingFileKeepsItsMode) {
    // Under this mask a plain creation gives 0666 less 022, which is 0644. Finding 0600 below
    // therefore proves that the create mode was applied.
    Umask mask(022);
    const fs::path secret = tmp / "Installation.ini";
    // A stale temporary with wide permissions must not lend them to the new file.
    writeFile(tmp / "Installation.ini.tmp", "");
    fs::permissions(tmp / "Installation.ini.tmp", fs::perms(0666));
    IniFile ini(secret);
    ini.setCreateMode(fs::perms::owner_read | fs::perms::owner_write);
    ini.writeString("FTP", "PASSWORD", "s3cret");
    ini.save();
    EXPECT_EQ(modeOf(secret), fs::perms(0600));

    // 0640 is neither the create mode 0600 nor the plain 0644, so seeing it after the save means
    // it was taken over from the existing file.
    fs::permissions(secret, fs::perms(0640));
    IniFile again(secret);
    again.setCreateMode(fs::perms::owner_read | fs::perms::owner_write);
    again.writeString("FTP", "USER", "tellix");
    again.save();
    EXPECT_EQ(modeOf(secret), fs::perms(0640));

    IniFile::setValue(secret, "FTP", "HOST", "127.0.0.1");
    EXPECT_EQ(modeOf(secret), fs::perms(0640));

    // No create mode is given here, so the new file gets what the mask allows, 0644.
    const fs::path plain = tmp / "AppIni.INI";
    IniFile::setValue(plain, "GROOTBOEK", "DETAILSIZE", "300");
    EXPECT_EQ(modeOf(plain), fs::perms(0644));
}

TEST_F(Ini, SaveThroughASymbolicLinkReplacesItsTarget) {
    fs::create_directory(tmp / "shared");
    const fs::path real = tmp / "shared" / "AppIni.INI";
    writeFile(real, "[GROOTBOEK]\nDETAILSIZE=300\n");
    const fs::path link = tmp / "AppIni.INI";
    fs::create_symlink(real, link);
    // Renaming a new file over the link would turn the link into a regular file and leave the
    // shared target with its old value. The two checks below cover one half each.
    IniFile::setValue(link, "GROOTBOEK", "DETAILSIZE", "420");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(real), "[GROOTBOEK]\nDETAILSIZE=420\n");
}

TEST_F(Ini, FailuresToReadOrWriteThrow) {
    EXPECT_THROW(IniFile(tmp.path()), std::system_error);  // a folder, not a file

    // A missing path is no error when loading, so the constructor and the write succeed; the
    // missing folder comes to light only when save() has to create a file in it.
    IniFile ini(tmp / "no such folder" / "KV.INI");
    ini.writeBool("KONTANTVLOEI", "GEBRUIK", true);
    EXPECT_THROW(ini.save(), std::system_error);
}
