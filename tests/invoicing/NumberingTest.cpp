// The kinds of document, the numbers proposed for them and the counters behind those numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FileResolver.h"
#include "IniFile.h"
#include "InvoiceNumbering.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace vt;
using namespace vt::invoicing;
using namespace vt::test;

namespace {

// Returns the names directly inside the folder, without their paths and without descending into
// subfolders. Directory iteration has no specified order, so the names are sorted to let a test
// compare them with a fixed list.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Clears the contents but keeps the folder itself, so one TempDir can serve a whole table of
// cases. remove_all also takes subfolders with whatever they hold.
void empty(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
}

}  // namespace

TEST(DocumentTypes, FiveKindsWithTheirSectionsTitlesAndLegTexts) {
    struct Row { DocumentType type; const char* list; const char* section; const char* title; const char* leg; bool posted; };
    // A row's position is the type code it is checked against, so a new kind has to be placed at
    // the index equal to its enum value.
    const Row rows[] = {
        {DocumentType::TaxInvoice, "Tax invoice", "FAKTUUR", "TAX INVOICE", "Invoice", true},
        {DocumentType::CreditNote, "Credit note", "KREDIETNOTA", "CREDIT NOTE", "Credit Note", true},
        {DocumentType::PurchaseNote, "Purchase note", "AANKOOPFAKTUUR", "PURCHASE NOTE", "Purchase Note", true},
        {DocumentType::DebitNote, "Debit note", "DEBIETNOTA", "DEBIT NOTE", "Debit Note", true},
        {DocumentType::Quotation, "Quotation", "QUOTATION", "QUOTATION", "", false},
    };
    // ASSERT stops the test here, because the loop indexes documentTypes() up to 4 and a shorter
    // table would be read past its end.
    ASSERT_EQ(documentTypes().size(), 5u);
    for (int code = 0; code < 5; ++code) {
        const Row& r = rows[code];
        const DocumentTypeInfo& t = documentType(code);
        EXPECT_EQ(static_cast<int>(t.type), code);
        EXPECT_EQ(t.type, r.type);
        // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(t.listName, r.list) << code;
        EXPECT_STREQ(t.section, r.section) << code;
        EXPECT_STREQ(t.title, r.title) << code;
        EXPECT_STREQ(t.clientLegText, r.leg) << code;
        EXPECT_EQ(t.posted, r.posted) << code;
        // Comparing addresses shows that documentType() hands out a reference to the table's own
        // element, not to a copy of it.
        EXPECT_EQ(&documentTypes()[code], &t);
    }
    // Valid codes run from 0 to 4, so -1 and 5 are the nearest values outside on either side.
    EXPECT_THROW(documentType(-1), std::out_of_range);
    EXPECT_THROW(documentType(5), std::out_of_range);
}

TEST(DocumentNumbers, ZeroPadFillsToTheWidthAndNeverCuts) {
    struct Case { std::int64_t value; int width; const char* text; };
    // The width is a minimum. A sign counts towards it and zeros go in front of it: -3 is two
    // characters, so width 4 adds two zeros and gives "00-3". The last value does not fit in 32
    // bits, which holds the function to 64-bit input.
    const Case cases[] = {{0, 4, "0000"},      {7, 4, "0007"},       {41, 4, "0041"},   {9999, 4, "9999"},
                          {10000, 4, "10000"}, {12345, 4, "12345"},  {-3, 4, "00-3"},   {5, 0, "5"},
                          {5, 1, "5"},         {5, 6, "000005"},     {123456789012LL, 4, "123456789012"}};
    for (const Case& c : cases) EXPECT_EQ(ZeroPad(c.value, c.width), c.text) << c.value << " to " << c.width;
}

TEST(DocumentNumbers, TheProposalFollowsPrefixAndCounterOfTheChosenKind) {
    // A null file means that no file is written, while "" means that an empty one is; both must
    // give the same proposal.
    struct Case { const char* file; int type; const char* proposal; };
    // The counter is proposed as it stands, so NOMMER=7 gives INV0007, not INV0008. The two keys
    // fall back separately: an absent prefix becomes FAKT but an empty or blank one stays empty,
    // and a counter that is absent or not a whole number counts as 0.
    const Case cases[] = {
        {nullptr, 0, "FAKT0000"},  // a year without the file
        {nullptr, 4, "FAKT0000"},
        {"", 2, "FAKT0000"},
        {"[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=7\n", 0, "INV0007"},
        {"[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=7\n", 1, "FAKT0000"},          // another kind's keys
        {"[FAKTUUR]\nNOMMER=41\n", 0, "FAKT0041"},                          // prefix absent
        {"[FAKTUUR]\nVOORVOEGSEL=INV\n", 0, "INV0000"},                     // counter absent
        {"[FAKTUUR]\nVOORVOEGSEL=\nNOMMER=12\n", 0, "0012"},                // present but empty
        {"[FAKTUUR]\nVOORVOEGSEL=  \nNOMMER=12\n", 0, "0012"},
        {"[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=12a\n", 0, "INV0000"},         // not a whole number
        {"[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=1.5\n", 0, "INV0000"},
        {"[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=\n", 0, "INV0000"},
        {"[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=9999\n", 0, "INV9999"},
        {"[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=12345\n", 0, "INV12345"},      // past four digits
        {"[KREDIETNOTA]\nVOORVOEGSEL=KN\nNOMMER=3\n", 1, "KN0003"},
        {"[AANKOOPFAKTUUR]\nVOORVOEGSEL=AK\nNOMMER=30\n", 2, "AK0030"},
        {"[DEBIETNOTA]\nVOORVOEGSEL=DN\nNOMMER=300\n", 3, "DN0300"},
        {"[QUOTATION]\nVOORVOEGSEL=Q-\nNOMMER=3000\n", 4, "Q-3000"},
        {"[faktuur]\r\nvoorvoegsel = inv\r\nnommer = 8\r\n", 0, "inv0008"},  // names in any case
    };
    TempDir dir;
    for (const Case& c : cases) {
        // A file left by the previous case would be read by a case that expects none.
        empty(dir.path());
        if (c.file) writeFile(dir / "FAKTUUR.INI", c.file);
        EXPECT_EQ(nextInvoiceNumber(dir.path(), c.type), c.proposal) << (c.file ? c.file : "no file") << " type " << c.type;
    }
}

TEST(DocumentNumbers, TheSetupWindowReadsAnEmptyPrefixWhereTheInvoiceWindowReadsFakt) {
    TempDir dir;
    // The third argument is the prefix to use when the key is absent; leaving it out gives FAKT.
    EXPECT_EQ(readNumbering(dir.path(), 0, "").prefix, "");
    EXPECT_EQ(readNumbering(dir.path(), 0).prefix, "FAKT");
    writeFile(dir / "FAKTUUR.INI", "[FAKTUUR]\nVOORVOEGSEL=\nNOMMER=-2\n");
    // The key is now present though empty, and that wins over the FAKT default.
    EXPECT_EQ(readNumbering(dir.path(), 0).prefix, "");
    // A negative counter is read as it is, not raised to 0.
    EXPECT_EQ(readNumbering(dir.path(), 0).counter, -2);
}

TEST(DocumentNumbers, TheNumberPartIsWhatFollowsThePrefixLength) {
    struct Case { const char* number; const char* prefix; std::optional<std::int64_t> part; };
    // The prefix only supplies a length to skip: "INV" is three characters, so ABC0041 leaves
    // "0041" and gives 41. An empty optional means no usable number, which is distinct from the
    // valid 0 of INV0000. In the last row the prefix has 26 letters and the number 24 characters;
    // only because the prefix is first cut to 20 does "0007" remain.
    const Case cases[] = {
        {"INV0041", "INV", 41},
        {"INV0039", "INV", 39},
        {"INV00x1", "INV", std::nullopt},     // not an integer: cannot be posted
        {"ABC0041", "INV", 41},               // the number need not start with the prefix
        {"0041", "", 41},                     // an empty prefix leaves the whole number
        {"INV12345", "INV", 12345},
        {"INV", "INV", std::nullopt},         // nothing after the prefix
        {"IN", "INV", std::nullopt},
        {"INV-041", "INV", std::nullopt},     // decimal digits only: no sign
        {"INV+041", "INV", std::nullopt},
        {"INV 41", "INV", std::nullopt},
        {"INV$29", "INV", std::nullopt},
        {"INV99999999999999999999", "INV", std::nullopt},  // more than a counter holds
        {"INV0000", "INV", 0},
        {"ÉÈ0012", "ÉÈ", 12},                  // characters, not bytes
        {"ABCDEFGHIJKLMNOPQRST0007", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 7},  // the prefix kept to 20
    };
    for (const Case& c : cases) EXPECT_EQ(numberPart(c.number, c.prefix), c.part) << c.number << " / " << c.prefix;
    EXPECT_EQ(postingPrefix("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(postingPrefix("INV"), "INV");
    // The limit of 20 counts characters. É takes two bytes in UTF-8, so a limit of 20 bytes would
    // keep only ten of them.
    EXPECT_EQ(postingPrefix("ÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉ"), "ÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉ");
}

TEST(DocumentCounters, AnIncrementRaisesOnlyTheChosenKindsCounter) {
    // The sample mixes a comment, an unrelated section, CRLF line ends, spaces around an equals
    // sign and a counter that is no number, so that a rewrite which tidied the file would show up
    // in the comparison.
    const std::string before =
        "; kept by hand\r\n[OPSTELLING]\r\nTIPE=0\r\n\r\n[FAKTUUR]\r\nVOORVOEGSEL=INV\r\nNOMMER=41\r\n"
        "[KREDIETNOTA]\r\nVOORVOEGSEL=KN\r\nNOMMER = 9 \r\n[QUOTATION]\r\nNOMMER=abc\r\n";
    struct Case { int type; std::string after; };
    // Each expected text is the whole file with one counter changed. For type 1 the spacing before
    // the value survives and the trailing space goes: "NOMMER = 9 " becomes "NOMMER = 10". Type 3
    // has no section yet, so one is appended at the end with the counter at 1.
    const Case cases[] = {
        {0, "; kept by hand\r\n[OPSTELLING]\r\nTIPE=0\r\n\r\n[FAKTUUR]\r\nVOORVOEGSEL=INV\r\nNOMMER=42\r\n"
            "[KREDIETNOTA]\r\nVOORVOEGSEL=KN\r\nNOMMER = 9 \r\n[QUOTATION]\r\nNOMMER=abc\r\n"},
        {1, "; kept by hand\r\n[OPSTELLING]\r\nTIPE=0\r\n\r\n[FAKTUUR]\r\nVOORVOEGSEL=INV\r\nNOMMER=41\r\n"
            "[KREDIETNOTA]\r\nVOORVOEGSEL=KN\r\nNOMMER = 10\r\n[QUOTATION]\r\nNOMMER=abc\r\n"},
        {4, "; kept by hand\r\n[OPSTELLING]\r\nTIPE=0\r\n\r\n[FAKTUUR]\r\nVOORVOEGSEL=INV\r\nNOMMER=41\r\n"
            "[KREDIETNOTA]\r\nVOORVOEGSEL=KN\r\nNOMMER = 9 \r\n[QUOTATION]\r\nNOMMER=1\r\n"},  // not a number: 0 + 1
        {3, "; kept by hand\r\n[OPSTELLING]\r\nTIPE=0\r\n\r\n[FAKTUUR]\r\nVOORVOEGSEL=INV\r\nNOMMER=41\r\n"
            "[KREDIETNOTA]\r\nVOORVOEGSEL=KN\r\nNOMMER = 9 \r\n[QUOTATION]\r\nNOMMER=abc\r\n"
            "[DEBIETNOTA]\r\nNOMMER=1\r\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        empty(dir.path());
        // Written afresh for each case, since increments would otherwise add up from one case to
        // the next.
        writeFile(dir / "FAKTUUR.INI", before);
        incrementInvoiceNumber(dir.path(), c.type);
        EXPECT_EQ(readFile(dir / "FAKTUUR.INI"), c.after) << "type " << c.type;
        // The folder must hold just the one file afterwards, with no temporary or backup copy
        // beside it.
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"FAKTUUR.INI"});
    }
}

TEST(DocumentCounters, AYearWithoutTheFileGetsOneHoldingOnlyThatKey) {
    TempDir dir;
    for (int type = 0; type < 5; ++type) {
        empty(dir.path());
        incrementInvoiceNumber(dir.path(), type);
        // The checks below read this file, so the test stops if it is not there.
        ASSERT_EQ(entries(dir.path()), std::vector<std::string>{"FAKTUUR.INI"}) << type;
        const IniFile ini(dir / "FAKTUUR.INI");
        // Comparing the full list of sections shows that no sections were created for the other
        // kinds.
        EXPECT_EQ(ini.sections(), std::vector<std::string>{documentType(type).section});
        EXPECT_EQ(ini.keys(documentType(type).section), std::vector<std::string>{"NOMMER"});
        EXPECT_EQ(ini.readString(documentType(type).section, "NOMMER"), "1");
        // Only the counter was written: the proposal keeps the invoice window's prefix.
        EXPECT_EQ(nextInvoiceNumber(dir.path(), type), "FAKT0001");
    }
    // The loop's last pass was type 4 and left its counter at 1, so two more increments bring it
    // to 3. Type 0 still proposes 0000, because its section went when the folder was last emptied.
    incrementInvoiceNumber(dir.path(), 4);
    incrementInvoiceNumber(dir.path(), 4);
    EXPECT_EQ(nextInvoiceNumber(dir.path(), 4), "FAKT0003");
    EXPECT_EQ(nextInvoiceNumber(dir.path(), 0), "FAKT0000");
}

TEST(DocumentCounters, ACounterPastFourDigitsKeepsRising) {
    TempDir dir;
    writeFile(dir / "FAKTUUR.INI", "[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=9999\n");
    // 9999 + 1 is stored as 10000 and the proposal grows to five digits instead of wrapping round
    // to 0000.
    incrementInvoiceNumber(dir.path(), 0);
    EXPECT_EQ(nextInvoiceNumber(dir.path(), 0), "INV10000");
    incrementInvoiceNumber(dir.path(), 0);
    EXPECT_EQ(nextInvoiceNumber(dir.path(), 0), "INV10001");
}

TEST(DocumentCounters, TheFileIsFoundUnderAnySpellingAndNeverDoubled) {
    for (const char* name : {"FAKTUUR.INI", "Faktuur.INI", "faktuur.ini", "Faktuur.ini", "fAkTuUr.InI"}) {
        // Created inside the loop, so each spelling has a folder of its own and cannot meet the
        // file of another.
        TempDir dir;
        writeFile(dir / name, "[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=5\n");
        // The path returned carries the spelling found on disk. An increment that wrote to a fixed
        // FAKTUUR.INI would create a second file on a file system that distinguishes case.
        EXPECT_EQ(invoiceSettingsFile(dir.path()), dir / name);
        EXPECT_EQ(nextInvoiceNumber(dir.path(), 0), "INV0005") << name;
        incrementInvoiceNumber(dir.path(), 0);
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{name}) << "no second file beside " << name;
        EXPECT_EQ(readFile(dir / name), "[FAKTUUR]\nVOORVOEGSEL=INV\nNOMMER=6\n") << name;
    }
    TempDir none;
    // With no file to find, the upper-case name is returned as the path, and the increment below
    // creates the file under that same name.
    EXPECT_EQ(invoiceSettingsFile(none.path()), none / "FAKTUUR.INI");
    incrementInvoiceNumber(none.path(), 1);
    EXPECT_EQ(entries(none.path()), std::vector<std::string>{"FAKTUUR.INI"});
}
