// The bank statement reader without a window: the lines of a file, the four layouts cut field by field,
// the month names, periods and amounts, the import rules, and the store that writes everything or nothing.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include "BondelWindowFixture.h"
#include "DataUnit.h"
#include "StatementImport.h"

using namespace vt;
using namespace vt::capture;
using namespace vt::test;

namespace {

// Counts from 1 and gives empty entries a number too, so a test's list index plus one is the line
// number a refusal reports. Blank lines are not dropped here, as statementLines does with the
// bytes of a file.
std::vector<NumberedLine> numbered(const QStringList& lines) {
    std::vector<NumberedLine> out;
    int n = 0;
    for (const QString& l : lines) out.push_back({++n, l});
    return out;
}

// Flattens a line to one string, such as "1|2024/05/05|SALARY ABC|-1500.0000", so a failed
// comparison prints readable text. Four decimals keep the full stored precision visible.
std::string show(const StatementLine& s) {
    return std::to_string(s.lineNumber) + "|" + s.date.toShort() + "|" + s.description.toStdString() + "|" +
           s.amount.toString(4);
}

// The year matters only to the layout whose dates carry none; the others take it from the line. A
// refusal is not caught here, so an unexpected one fails the test with its exception.
std::vector<std::string> read(StatementLayout layout, const QStringList& lines, const QString& year = "2024") {
    std::vector<std::string> out;
    for (const StatementLine& s : readStatement(numbered(lines), layout, year)) out.push_back(show(s));
    return out;
}

// The problem the reader names for the one line it refuses, as "line: problem"; "" when it reads the lines.
std::string refusal(StatementLayout layout, const QStringList& lines, const QString& year = "2024") {
    // Only the reader's own refusal is turned into text. Another kind of exception passes through
    // and fails the test instead of looking like an expected problem.
    try {
        readStatement(numbered(lines), layout, year);
    } catch (const MalformedStatementLine& e) {
        return std::to_string(e.line()) + ": " + e.problem().toStdString();
    }
    return "";
}

// Builds a statement line without going through a layout, so the rule tests depend on no file
// format. The line number is fixed at 1 because batch lines do not show it, and a bad date or
// amount literal throws at value().
StatementLine line(const char* date, const char* description, const char* amount) {
    return {1, Date::parse(date).value(), QString::fromUtf8(description), Money::parse(amount).value()};
}

// Joins ten parts: cash book, account, period, date, reference, description, VAT code, amount,
// recon mark and page. An unset text or date shows as "~" and an unset number as -1, but an unset
// account shows as empty and an unset amount as 0.0000, so those two look the same as a set empty
// or zero value.
std::string show(const BatchLine& b) {
    return b.cashBook.value_or("~") + "|" + b.account.value_or("") + "|" + std::to_string(b.period.value_or(-1)) +
           "|" + (b.date ? b.date->toShort() : "~") + "|" + b.reference.value_or("~") + "|" +
           b.description.value_or("~") + "|" + std::to_string(b.vatCode.value_or(-1)) + "|" +
           b.inclusive.value_or(Money()).toString(4) + "|" + (b.recon ? "R" : "-") + "|" +
           std::to_string(b.page.value_or(-1));
}

// Fixes the cash book at 900/001 and defaults to a year that starts in March and to reference 17,
// so a test names only what it varies.
std::vector<std::string> imported(const std::vector<StatementLine>& statement, const std::vector<ImportRule>& rules,
                                  int firstMonth = 3, const std::string& reference = "17") {
    std::vector<std::string> out;
    for (const BatchLine& b : importedBatchLines(statement, rules, {"900/001", firstMonth, reference}))
        out.push_back(show(b));
    return out;
}

}  // namespace

// The reader has to settle the encoding, remove the line breaks and leave out blank lines, yet
// keep the numbers of the original file so that an error message points at the right place.
TEST(StatementFile, LinesAreDecodedWithoutTheirMarkLineBreaksAndBlankLines) {
    struct Case {
        const char* name;
        QByteArray bytes;
        std::vector<std::pair<int, QString>> lines;
    };
    const Case cases[] = {
        {"plain", "a,b\nc,d\n", {{1, "a,b"}, {2, "c,d"}}},
        {"no final break", "a,b\nc,d", {{1, "a,b"}, {2, "c,d"}}},
        {"byte-order mark", "\xEF\xBB\xBF" "a,b\n", {{1, "a,b"}}},
        {"CRLF", "a,b\r\nc,d\r\n", {{1, "a,b"}, {2, "c,d"}}},
        {"blank lines keep their numbers", "\n  \na,b\r\n\r\nc\n\n", {{3, "a,b"}, {5, "c"}}},
        {"UTF-8", "Caf\xC3\xA9,1\n", {{1, QString::fromUtf8("Caf\xC3\xA9,1")}}},
        {"Latin-1", "Caf\xE9,1\n", {{1, QString::fromUtf8("Caf\xC3\xA9,1")}}},
        {"Latin-1 with a mark", "\xEF\xBB\xBF" "Caf\xE9\n", {{1, QString::fromUtf8("Caf\xC3\xA9")}}},
        {"a CR inside a line stays", "a\rb\n", {{1, "a\rb"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, QString>> got;
        // Number and text are compared together, so a line that is right but wrongly numbered
        // fails as well.
        for (const NumberedLine& l : statementLines(c.bytes)) got.emplace_back(l.number, l.text);
        EXPECT_EQ(got, c.lines) << c.name;
    }
}

// The second argument caps the number of fields, with 0 for no cap. At the cap the last field
// keeps the rest with its commas: eleven values cut to nine end in "9,10,11". An empty line still
// gives one empty field, not none.
TEST(StatementFile, CommasSplitWithNoRegardToQuotes) {
    struct Case {
        QString line;
        int max;
        QStringList fields;
    };
    const Case cases[] = {
        {"a,b,c", 0, {"a", "b", "c"}},
        {"\"x,y\",z", 0, {"\"x", "y\"", "z"}},
        {",,", 0, {"", "", ""}},
        {"", 0, {""}},
        {"1,2,3,4,5,6,7,8,9,10,11", 9, {"1", "2", "3", "4", "5", "6", "7", "8", "9,10,11"}},
        {"1,2,3", 9, {"1", "2", "3"}},
        {"1,2,3,4,5,6,7,8,9", 9, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitAtCommas(c.line, c.max), c.fields) << c.line.toStdString();
}

// Names are matched without regard to case, in English and Afrikaans spellings, and the layout
// decides which spellings of March count.
TEST(StatementFormat, MonthNamesOfEachLayout) {
    struct Case {
        const char* name;
        int month;
    };
    const Case both[] = {
        {"Jan", 1}, {"Feb", 2}, {"Mar", 3}, {"Apr", 4}, {"Mei", 5}, {"May", 5}, {"Jun", 6}, {"Jul", 7},
        {"Aug", 8}, {"Sep", 9}, {"Okt", 10}, {"Oct", 10}, {"Nov", 11}, {"Des", 12}, {"Dec", 12},
        {"jan", 1}, {"MEI", 5}, {"dEs", 12},
    };
    for (StatementLayout layout : {StatementLayout::Nedbank, StatementLayout::FnbPersonal})
        for (const Case& c : both) EXPECT_EQ(monthOfName(c.name, layout), c.month) << c.name;
    // These spellings of March belong to one layout only; in the other the same text must be
    // refused, not read as month 3.
    for (const char* fnbOnly : {"Mrt", "Maa", "mrt"}) {
        EXPECT_EQ(monthOfName(fnbOnly, StatementLayout::FnbPersonal), 3) << fnbOnly;
        EXPECT_EQ(monthOfName(fnbOnly, StatementLayout::Nedbank), std::nullopt) << fnbOnly;
    }
    // A name has to be exactly three letters. "Maart" is not shortened to "Maa" and "Janu" is not
    // shortened to "Jan", so the caller must cut the name out before asking.
    for (const char* none : {"", "Ja", "Janu", "Maart", "Mai", "Okto", "Xyz", "01"})
        for (StatementLayout layout : {StatementLayout::Nedbank, StatementLayout::FnbPersonal})
            EXPECT_EQ(monthOfName(none, layout), std::nullopt) << none;
}

// The expected values follow (month - first + 12) % 12 + 1. With March first, January gives (1 - 3
// + 12) % 12 + 1 = 11, and June in a year that starts in July gives 12. The first month itself is
// period 1.
TEST(StatementFormat, ThePeriodCountsFromTheFirstMonth) {
    struct Case {
        int month, first, period;
    };
    const Case cases[] = {
        {3, 3, 1},  {1, 3, 11}, {2, 3, 12}, {12, 3, 10}, {4, 3, 2},  {12, 1, 12}, {1, 1, 1},
        {3, 1, 3},  {2, 2, 1},  {1, 2, 12}, {12, 12, 1}, {11, 12, 12}, {1, 12, 2}, {6, 7, 12}, {7, 7, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(periodOfMonth(c.month, c.first), c.period) << c.month << " from " << c.first;
}

// Blanks, a capital R and a closed pair of quotes are removed before the number is read. What is
// left must be a plain number, since a guess here would put a wrong amount in the books.
TEST(StatementFormat, AmountsDropBlanksRandAndQuotes) {
    struct Case {
        const char* field;
        // An empty optional means the field must be refused. The flag says whether a field with
        // nothing left in it counts as zero, which differs between layouts.
        std::optional<const char*> amount;
        bool emptyIsZero = false;
    };
    // The fifth decimal is rounded half away from zero: 12.34567 becomes 12.3457 and -12.34565
    // becomes -12.3457. Negative zero loses its sign. A comma is refused both as thousands and as
    // decimal mark, a small r is not the currency sign, and a non-breaking space is not a blank.
    // An exponent is accepted, so 1e3 reads as 1000.
    const Case cases[] = {
        {"-R 1 500.00", "-1500.0000"}, {"1500", "1500.0000"},     {"\"R1 234.56\"", "1234.5600"},
        {"0", "0.0000"},               {"0.00", "0.0000"},         {"-0.00", "0.0000"},
        {"12.34567", "12.3457"},       {"-12.34565", "-12.3457"},  {"+5", "5.0000"},
        {"R", std::nullopt},           {"", std::nullopt},         {"", "0.0000", true},
        {" R \"\" ", "0.0000", true},  {"1,500.00", std::nullopt}, {"12,5", std::nullopt},
        {"abc", std::nullopt},         {"1.2.3", std::nullopt},    {"\"1", std::nullopt},
        {"-\"R1", std::nullopt},       {"1\"", std::nullopt},      {"\"-1\"", "-1.0000"},
        {"r100", std::nullopt},        {"1e3", "1000.0000"},       {"\xC2\xA0" "5", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Money> got = statementAmount(QString::fromUtf8(c.field), c.emptyIsZero);
        if (c.amount) {
            // ASSERT leaves the test here, because the next line would dereference an empty
            // optional.
            ASSERT_TRUE(got.has_value()) << c.field;
            EXPECT_EQ(got->toString(4), *c.amount) << c.field;
        } else {
            // The streamed text is evaluated only when the check fails, which is when there is a
            // value to print.
            EXPECT_FALSE(got.has_value()) << c.field << " read as " << got->toString(4);
        }
    }
}

// Day, month and year are taken from fixed places in the first field, so " 5 Jun 24" reads as day
// 5 and a two-digit year becomes 20xx. An empty amount counts as zero in this layout, as in the
// Fee line, and quotes in the description are kept. Each sample has a comma after its third field,
// since the layout refuses a line without one.
TEST(StatementLayouts, NedbankCutsTheDateByPositionAndWantsACommaAfterTheAmount) {
    EXPECT_EQ(read(StatementLayout::Nedbank,
                   {"05 Mei 24,SALARY ABC,-R 1 500.00,12000.00", "31 Dec 23,Deposit,250.5,", "01 jan 25,Fee,,9",
                    "10 Okt 24,\"Quoted\",100,", " 5 Jun 24,Blank,1,"}),
              (std::vector<std::string>{"1|2024/05/05|SALARY ABC|-1500.0000", "2|2023/12/31|Deposit|250.5000",
                                        "3|2025/01/01|Fee|0.0000", "4|2024/10/10|\"Quoted\"|100.0000",
                                        "5|2024/06/05|Blank|1.0000"}));
}

// The day is read from the second character of field 3, so either a quote or a blank may stand
// before it. The description loses its first and last character whatever they are: "DEBIT ORDER"
// loses its quotes, but an unquoted X becomes empty. Doubled quotes inside stay doubled. The year
// comes from the argument, here 2023.
TEST(StatementLayouts, FnbPersonalSplitsIntoNineFieldsAndDropsTheDescriptionsQuotes) {
    EXPECT_EQ(read(StatementLayout::FnbPersonal,
                   {"x,y,\"05 Mrt\",\"DEBIT ORDER\",a,b,-250.00,c,d,e,f", "1,2, 17 Mei,\"SHOP\",5,6,\"R99.95\"",
                    "1,2,\"01 Maa\",\"\",5,6,0", "1,2,\"31 Des\",X,5,6,1", "1,2,\"09 sep\",\"A\"\"B\",5,6,7"},
                   "2023"),
              (std::vector<std::string>{"1|2023/03/05|DEBIT ORDER|-250.0000", "2|2023/05/17|SHOP|99.9500",
                                        "3|2023/03/01||0.0000", "4|2023/12/31||1.0000", "5|2023/09/09|A\"\"B|7.0000"}));
    // A description with a comma in it moves the amount: the layout reads what it finds in field 7.
    EXPECT_EQ(read(StatementLayout::FnbPersonal, {"1,2,\"02 Jan\",\"A, B\",5,6,8,9"}),
              (std::vector<std::string>{"1|2024/01/02||6.0000"}));
}

// The first seven entries are headings and are not parsed, so the first data line is number 8. The
// date is cut by position, which is why 2025-01-02 with hyphens reads as well as one with slashes.
// The description is the last field and keeps its own commas.
TEST(StatementLayouts, FnbBusinessSkipsSevenLinesAndKeepsEverythingAfterTheThirdComma) {
    QStringList file = {"Account,123", "Name,ACME", "", "From,2024/03/01", "To,2024/03/31", "Heading,x,y",
                        "Date,Amount,Balance,Description"};
    // The three data lines cover a description with commas, a plain one and an empty one, which is
    // allowed.
    file << "2024/03/05,-1500.00,100.00,RENT, MARCH, 2024" << "2024/12/31,250,350,DEPOSIT" << "2025-01-02,0,0,";
    EXPECT_EQ(read(StatementLayout::FnbBusiness, file),
              (std::vector<std::string>{"8|2024/03/05|RENT, MARCH, 2024|-1500.0000", "9|2024/12/31|DEPOSIT|250.0000",
                                        "10|2025/01/02||0.0000"}));
    // The heading lines are counted as lines of the file, blank or not.
    EXPECT_EQ(read(StatementLayout::FnbBusiness, {"h1", "h2", "h3", "h4", "h5", "h6", "h7"}), std::vector<std::string>{});
}

// The date is eight digits with no separators in field 2, the amount is field 4 and the
// description field 6. The test for "0" comes before the field count: the heading has only three
// fields and is passed over, not refused.
TEST(StatementLayouts, StandardSkipsLinesWhoseSecondFieldIsZero) {
    EXPECT_EQ(read(StatementLayout::Standard,
                   {"HDR,0,opening balance", "1,20240305,x,-99.99,y,WATER AND LIGHTS,z", "1,20241231,x,5,y,LAST",
                    "2,0,,,,"}),
              (std::vector<std::string>{"2|2024/03/05|WATER AND LIGHTS|-99.9900", "3|2024/12/31|LAST|5.0000"}));
}

// The skip compares text, not value. "00" goes on to the date, where it passes as a year and then
// leaves nothing for the month, so the month is what the message names.
TEST(StatementLayouts, StandardReadsALineWithTheSecondFieldNotZero) {
    EXPECT_EQ(refusal(StatementLayout::Standard, {"3,00,x,1,y,Z"}), "1: the month \"\" is not a number")
        << "a second field \"00\" is not \"0\"";
}

// The whole message is compared, because the import window shows it to the user. Only the first
// problem is reported, so these cases also pin the order of the checks.
TEST(StatementLayouts, MalformedLinesAreRefusedWithTheirNumberAndProblem) {
    struct Case {
        const char* name;
        StatementLayout layout;
        QStringList lines;
        std::string refusal;
        // The year comes last with a default, so only the case about a bad year has to give one.
        QString year = "2024";
    };
    // Seven filler lines stand in for the headings, so the line after them is number 8 in the
    // expected text.
    const QStringList fnbHead = {"1", "2", "3", "4", "5", "6", "7"};
    // The parts of a date are checked as numbers before the date as a whole, so "31 Apr" passes
    // the first check and fails as a date that does not exist. "05 Mei 24,A,100" has its three
    // fields and lacks only the closing comma, which gives another message than a line with two
    // fields. In "1,500.00" the cut at the comma leaves one opening quote in the field, and that
    // quote is the one the message shows. An empty amount is refused in the layouts with seven
    // heading lines, though the first layout reads it as zero.
    const Case cases[] = {
        {"Nedbank heading", StatementLayout::Nedbank, {"Date,Description,Amount,Balance"},
         "1: the day \"Da\" is not a number"},
        {"Nedbank day", StatementLayout::Nedbank, {"05 Mei 24,A,1,", "x5 Mei 24,A,1,"}, "2: the day \"x5\" is not a number"},
        {"Nedbank month name", StatementLayout::Nedbank, {"05 Mrt 24,A,1,"}, "1: \"Mrt\" is not a month name"},
        {"Nedbank year", StatementLayout::Nedbank, {"05 Mei 2x,A,1,"}, "1: the year \"2x\" is not a number"},
        {"Nedbank short date", StatementLayout::Nedbank, {"05 Mei,A,1,"}, "1: the year \"\" is not a number"},
        {"Nedbank no date", StatementLayout::Nedbank, {"31 Apr 24,A,1,"}, "1: the date 2024/04/31 does not exist"},
        {"Nedbank 29 Feb", StatementLayout::Nedbank, {"29 Feb 23,A,1,"}, "1: the date 2023/02/29 does not exist"},
        {"Nedbank amount", StatementLayout::Nedbank, {"05 Mei 24,A,1x,"}, "1: the amount \"1x\" is not a number"},
        {"Nedbank no comma after the amount", StatementLayout::Nedbank, {"05 Mei 24,A,100"},
         "1: field 3 is not followed by a comma"},
        {"Nedbank too few fields", StatementLayout::Nedbank, {"05 Mei 24,A"}, "1: it has fewer fields than the layout reads"},
        {"Nedbank quoted thousands", StatementLayout::Nedbank, {"05 Mei 24,A,\"1,500.00\","},
         "1: the amount \"1 holds a double quote that is not closed"},
        {"FNB Personal too few fields", StatementLayout::FnbPersonal, {"1,2,\"05 Mei\",\"A\",5,6"},
         "1: it has fewer fields than the layout reads"},
        {"FNB Personal month", StatementLayout::FnbPersonal, {"1,2,\"05 Xyz\",\"A\",5,6,7"}, "1: \"Xyz\" is not a month name"},
        {"FNB Personal day", StatementLayout::FnbPersonal, {"1,2,05 Mei,\"A\",5,6,7"}, "1: the day \"5 \" is not a number"},
        {"FNB Personal year", StatementLayout::FnbPersonal, {"1,2,\"05 Mei\",\"A\",5,6,7"}, "1: the year \"20x4\" is not a number",
         "20x4"},
        {"FNB Personal amount", StatementLayout::FnbPersonal, {"1,2,\"05 Mei\",\"A\",5,6,\"R1"},
         "1: the amount \"R1 holds a double quote that is not closed"},
        {"FNB Business date", StatementLayout::FnbBusiness, fnbHead + QStringList{"2024/03/05,1,2,A", "2024/13/05,1,2,A"},
         "9: the date 2024/13/05 does not exist"},
        {"FNB Business month", StatementLayout::FnbBusiness, fnbHead + QStringList{"2024/xx/05,1,2,A"},
         "8: the month \"xx\" is not a number"},
        {"FNB Business heading in the eighth line", StatementLayout::FnbBusiness,
         fnbHead + QStringList{"Date,Amount,Balance,Description"}, "8: the year \"Date\" is not a number"},
        {"FNB Business too few fields", StatementLayout::FnbBusiness, fnbHead + QStringList{"2024/03/05,1,2"},
         "8: it has fewer fields than the layout reads"},
        {"FNB Business amount", StatementLayout::FnbBusiness, fnbHead + QStringList{"2024/03/05,,2,A"},
         "8: the amount \"\" is not a number"},
        {"Standard heading", StatementLayout::Standard, {"Acc,Date,Ref,Amount,Bal,Description"},
         "1: the year \"Date\" is not a number"},
        {"Standard day", StatementLayout::Standard, {"1,202403x5,x,1,y,A"}, "1: the day \"x5\" is not a number"},
        {"Standard too few fields", StatementLayout::Standard, {"1,20240305,x,1,y"}, "1: it has fewer fields than the layout reads"},
        {"Standard date", StatementLayout::Standard, {"1,20240230,x,1,y,A"}, "1: the date 2024/02/30 does not exist"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.layout, c.lines, c.year), c.refusal) << c.name;
}

// Follows one payment from text to batch lines. The minus sign picks page 0 and the amount is
// stored as positive 1500; May is period 3 when the year starts in March. With no rule there is
// one line with an empty account.
TEST(StatementRules, TheNedbankExampleLine) {
    const std::vector<StatementLine> s = readStatement(numbered({"05 Mei 24,SALARY ABC,-R 1 500.00,12000.00"}),
                                                       StatementLayout::Nedbank);
    EXPECT_EQ(imported(s, {}), (std::vector<std::string>{"900/001||3|2024/05/05|17/1|SALARY ABC|0|1500.0000|R|0"}));
    // The rule asks for three lines, which share one reference. Only the first carries the amount,
    // so the batch total stays at 1500.
    EXPECT_EQ(imported(s, {{"SALARY", "500/010", 3}}),
              (std::vector<std::string>{"900/001|500/010|3|2024/05/05|17/1|SALARY ABC|0|1500.0000|R|0",
                                        "900/001|500/010|3|2024/05/05|17/1|SALARY ABC|0|0.0000|R|0",
                                        "900/001|500/010|3|2024/05/05|17/1|SALARY ABC|0|0.0000|R|0"}));
}

// Matching is by prefix and ignores case, and the search does not stop at the first hit. With
// SALARY before S, "Salary March" matches both and takes the account of S; with the order turned
// round it takes the account of SALARY.
TEST(StatementRules, TheLastMatchingRuleInTheGivenOrderDecides) {
    const std::vector<StatementLine> s = {line("2024-03-01", "Salary March", "-10"), line("2024-03-02", "salaris", "20"),
                                          line("2024-03-03", "RENT", "-30")};
    struct Case {
        const char* name;
        std::vector<ImportRule> rules;
        // There is one entry for each statement line, because the rules in these cases all ask for
        // a single batch line.
        std::vector<std::string> accounts;  // per batch line
    };
    // An empty rule is a prefix of any text, so placed last it replaces the accounts of more exact
    // rules. "March" inside "Salary March" does not count, as it is not at the start.
    const Case cases[] = {
        {"no rule", {}, {"", "", ""}},
        {"prefix without regard to case", {{"SALAR", "500/010", 1}}, {"500/010", "500/010", ""}},
        {"the whole description is a prefix", {{"rent", "700/001", 1}}, {"", "", "700/001"}},
        {"a longer rule does not match", {{"RENTAL", "700/001", 1}}, {"", "", ""}},
        {"a rule matches only at the start", {{"March", "700/001", 1}}, {"", "", ""}},
        {"an empty rule matches every line", {{"", "999/999", 1}}, {"999/999", "999/999", "999/999"}},
        {"the last match decides", {{"SALARY", "500/010", 1}, {"S", "500/020", 1}}, {"500/020", "500/020", ""}},
        {"the order decides", {{"S", "500/020", 1}, {"SALARY", "500/010", 1}}, {"500/010", "500/020", ""}},
        {"an empty rule last overrides every other",
         {{"SALARY", "500/010", 1}, {"", "999/999", 1}}, {"999/999", "999/999", "999/999"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const BatchLine& b : importedBatchLines(s, c.rules, {"900/001", 3, "S"})) got.push_back(b.account.value_or(""));
        EXPECT_EQ(got, c.accounts) << c.name;
    }
}

// Guards the matching of accented letters: a capital É in a rule equals é in a description, but an
// E without accent does not.
TEST(StatementRules, RulesOfManyLengthsAndAccentsMatchWithoutRegardToCase) {
    const std::vector<StatementLine> s = {line("2024-03-01", "caf\xC3\xA9 cr\xC3\xA8me", "-1"),
                                          line("2024-03-01", "CAF", "-1"), line("2024-03-01", "Caf\xC3\xA9", "-1"),
                                          line("2024-03-01", "CAFE", "-1"), line("2024-03-01", "", "-1")};
    // The last rule is longer than any of the descriptions and matches none, so the one-letter
    // rule before it is the last match for the four that begin with c. The empty description
    // matches no rule here.
    const std::vector<ImportRule> rules = {{"CAF\xC3\x89 CR", "400/001", 1}, {"caf", "400/002", 1}, {"CAF\xC3\x89", "400/003", 1},
                                           {"c", "400/004", 1}, {"CAF\xC3\x89 CR\xC3\x88ME AND MORE", "400/005", 1}};
    std::vector<std::string> got;
    for (const BatchLine& b : importedBatchLines(s, rules, {"900/001", 3, "S"})) got.push_back(b.account.value_or(""));
    EXPECT_EQ(got, (std::vector<std::string>{"400/004", "400/004", "400/004", "400/004", ""}));
    // Without the one-letter rule last, the longest matching rule of those before it wins only when it is last.
    const std::vector<ImportRule> ordered = {{"c", "400/004", 1}, {"caf", "400/002", 1}, {"CAF\xC3\x89", "400/003", 1},
                                             {"CAF\xC3\x89 CR", "400/001", 1}};
    got.clear();
    for (const BatchLine& b : importedBatchLines(s, ordered, {"900/001", 3, "S"})) got.push_back(b.account.value_or(""));
    // Here the rules run from short to long. "café crème" ends on 400/001 and "Café" on 400/003,
    // while "CAFE" stops at 400/002 because its last letter has no accent.
    EXPECT_EQ(got, (std::vector<std::string>{"400/001", "400/002", "400/003", "400/002", ""}));
}

// The split keeps the bank total right: 90 over two lines is stored as 90 and 0. A line count of
// zero or less makes the statement line disappear from the batch.
TEST(StatementRules, SplitLinesCarryTheAmountOnTheFirstAndZeroLinesDropTheStatementLine) {
    const std::vector<StatementLine> s = {line("2024-03-01", "SALARY", "-90"), line("2024-03-02", "BANK FEE", "-5"),
                                          line("2024-03-03", "INTEREST", "2")};
    EXPECT_EQ(imported(s, {{"SALARY", "500/010", 2}, {"BANK", "800/001", 0}, {"INTEREST", "300/001", -1}}),
              (std::vector<std::string>{"900/001|500/010|1|2024/03/01|17/1|SALARY|0|90.0000|R|0",
                                        "900/001|500/010|1|2024/03/01|17/1|SALARY|0|0.0000|R|0"}))
        << "the dropped lines still count: nothing carries 17/2 or 17/3";
    // Shows that the dropped line used up a number: BANK FEE would have been 17/1, so RENT is
    // 17/2. RENT matches no rule, but it still gives one line, with an empty account.
    const std::vector<StatementLine> more = {line("2024-03-01", "BANK FEE", "-5"), line("2024-03-02", "RENT", "-7")};
    EXPECT_EQ(imported(more, {{"BANK", "800/001", 0}}),
              (std::vector<std::string>{"900/001||1|2024/03/02|17/2|RENT|0|7.0000|R|0"}));
}

// When the description starts with 600, its first seven characters become the account, or the
// whole text if it is shorter. The two rules would give three lines and none at all, so a single
// line for each shows that they are not consulted.
TEST(StatementRules, A600DescriptionNamesItsAccountWhateverTheRules) {
    const std::vector<StatementLine> s = {line("2024-03-01", "600/015 Loan", "-1"), line("2024-03-01", "600", "1"),
                                          line("2024-03-01", "6000000 x", "1")};
    EXPECT_EQ(imported(s, {{"600", "100/001", 3}, {"", "200/002", 0}}),
              (std::vector<std::string>{"900/001|600/015|1|2024/03/01|17/1|600/015 Loan|0|1.0000|R|0",
                                        "900/001|600|1|2024/03/01|17/2|600|0|1.0000|R|1",
                                        "900/001|6000000|1|2024/03/01|17/3|6000000 x|0|1.0000|R|1"}));
}

// Only a description that equals one of the two words, in capitals or not, is passed over. Extra
// text or a leading blank makes it an ordinary line. The three passed-over lines take no number,
// so the first one kept is 17/1, unlike a line that a rule drops.
TEST(StatementRules, CarriedForwardLinesArePassedOverWithoutCounting) {
    const std::vector<StatementLine> s = {line("2024-03-01", "Oorgedra", "100"), line("2024-03-01", "OORGEBRING", "-1"),
                                          line("2024-03-01", "oorgebring", "-1"),
                                          line("2024-03-01", "Oorgedra saldo", "5"), line("2024-03-01", " OORGEDRA", "6"),
                                          line("2024-03-01", "rent", "-7")};
    // Three statement lines remain, and the empty rule splits each in two, which gives six batch
    // lines with two for each reference.
    EXPECT_EQ(imported(s, {{"", "300/001", 2}}),
              (std::vector<std::string>{"900/001|300/001|1|2024/03/01|17/1|Oorgedra saldo|0|5.0000|R|1",
                                        "900/001|300/001|1|2024/03/01|17/1|Oorgedra saldo|0|0.0000|R|1",
                                        "900/001|300/001|1|2024/03/01|17/2| OORGEDRA|0|6.0000|R|1",
                                        "900/001|300/001|1|2024/03/01|17/2| OORGEDRA|0|0.0000|R|1",
                                        "900/001|300/001|1|2024/03/01|17/3|rent|0|7.0000|R|0",
                                        "900/001|300/001|1|2024/03/01|17/3|rent|0|0.0000|R|0"}));
}

// The page follows the sign alone: -0.0001 is a payment on page 0, while zero counts as a deposit
// on page 1. With January as first month the period equals the month number. The reference may be
// text, to which the line number is added after a slash.
TEST(StatementRules, SignPeriodReferenceAndDescriptionWidth) {
    const std::string long60(60, 'D');
    const std::vector<StatementLine> s = {line("2024-01-15", "A", "0"), line("2023-12-31", "B", "-0.0001"),
                                          line("2024-02-29", long60.c_str(), "12.3456")};
    // The rule is 55 letters long and the stored description only 50. It can match only if the
    // rules are applied before the description is cut.
    EXPECT_EQ(imported(s, {{long60.substr(0, 55).c_str(), "100/100", 1}}, 1, "Stat2024"),
              (std::vector<std::string>{"900/001||1|2024/01/15|Stat2024/1|A|0|0.0000|R|1",
                                        "900/001||12|2023/12/31|Stat2024/2|B|0|0.0001|R|0",
                                        "900/001|100/100|2|2024/02/29|Stat2024/3|" + long60.substr(0, 50) +
                                            "|0|12.3456|R|1"}))
        << "a rule longer than the stored description still matches the whole text";
}

// Adds nothing to the fixture; it gives the tests that need a database their own suite name.
class StatementStore : public BondelWindowTest {};

// The store does no check for duplicates, so the same statement imported twice is in the batch
// twice.
TEST_F(StatementStore, ImportedLinesAreStoredTogetherAndTwiceWhenImportedTwice) {
    const std::vector<StatementLine> s = readStatement(
        numbered({"05 Mei 24,SALARY ABC,-R 1 500.00,12000.00", "06 Mei 24,INTEREST,0.35,"}), StatementLayout::Nedbank);
    const std::vector<BatchLine> lines = importedBatchLines(s, {{"SALARY", "500/010", 2}}, {"900/002", 3, "17"});
    storeImportedLines(FormData->ConnectionYear, lines);
    storeImportedLines(FormData->ConnectionYear, lines);
    // The unmatched INTEREST line keeps RekNo unset in the table, shown as "~", not as an empty
    // string. The last column is the page the sign chose: 0 for the payment and 1 for the deposit.
    const std::vector<std::string> once = {
        "900/002|500/010|~|~|3|2024-05-05|17/1|~|SALARY ABC|0|1500|1|0",
        "900/002|500/010|~|~|3|2024-05-05|17/1|~|SALARY ABC|0|0|1|0",
        "900/002|~|~|~|3|2024-05-06|17/2|~|INTEREST|0|0.35|1|1",
    };
    // Ordering by Nr puts the second run after the first as a block, so the expected result is the
    // same three rows once more.
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(rows("SELECT GBRek, RekNo, KVRek, KosteKode, Periode, Datum, Verw, Faktuur, Besonderhede, BTW, Inklusief, "
                   "Recon, Tipe FROM Bondel ORDER BY Nr"),
              twice);
}

// The write must be one transaction, because half a statement in the batch would be hard to find
// and would double when the user tries again.
TEST_F(StatementStore, AFailedWriteLeavesNoLine) {
    std::vector<BatchLine> lines = importedBatchLines({line("2024-03-01", "A", "1"), line("2024-03-02", "B", "2")}, {},
                                                      {"900/001", 3, "9"});
    // The trigger lets line A in and refuses line B. ABORT undoes only the statement that failed,
    // so a count of zero means that the store itself took line A back.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON Bondel WHEN NEW.Besonderhede = 'B' BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_THROW(storeImportedLines(FormData->ConnectionYear, lines), DatabaseError);
    EXPECT_EQ(one("SELECT COUNT(*) FROM Bondel"), "0");
}
