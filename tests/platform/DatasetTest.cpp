/*
 * Runs Dataset and Connection against a real SQLite file, made anew for each test, and checks both
 * what a dataset shows and what the file holds. The usual path is append or edit, then setting
 * fields, then post; the stored result is then read straight through the SQLite handle, so a
 * mistake in the dataset layer cannot hide itself. Later tests put several datasets on one table
 * and follow how a post, filter, order or refresh in one shows in the others. Datasets need their
 * connection open: closing it closes them.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>

#include "Connection.h"
#include "Dataset.h"
#include "Filter.h"
#include "TestSupport.h"

using namespace vt;
namespace fs = std::filesystem;

namespace {

// A year folder made from the built template, with a connection on its database.
class YearDb : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::makeYearFolder(tmp.path(), "Test 2024");
        // Kept as a member so that a test can open a second connection on the same database.
        file = (folder / "VelkorTellixDataFile.db").string();
        conn.open(file);
    }

    // What SQLite holds, read past our own layer.
    std::string sql1(const std::string& q) {
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(conn.handle(), q.c_str(), -1, &st, nullptr), SQLITE_OK) << q;
        std::string out;
        if (sqlite3_step(st) == SQLITE_ROW) {
            // A null pointer here means SQL NULL. It gets a mark of its own, as does a query
            // without rows, so neither can pass for an empty text.
            const unsigned char* t = sqlite3_column_text(st, 0);
            out = t ? reinterpret_cast<const char*>(t) : "<null>";
        } else {
            out = "<none>";
        }
        // The step stops at the first row, so the statement may be unfinished; left alive, it
        // could keep a read lock on the file.
        sqlite3_finalize(st);
        return out;
    }

    // Appends and posts one row. A negative period, a null date or a null debit leaves that field
    // unset, while period 0 is written as a value. The ASSERTs return from this helper alone, so
    // the calling test carries on after a failure.
    void addLeg(Dataset& t, const char* acc, int period, const char* date, const char* debit,
                const char* descr = "leg") {
        ASSERT_TRUE(t.append());
        t["GBRek"].setString(acc);
        if (period >= 0) t["Periode"].setInteger(period);
        if (date) t["Datum"].setString(date);
        t["Besonderhede"].setString(descr);
        if (debit) t["Debiet"].setString(debit);
        ASSERT_TRUE(t.post());
    }

    // conn is declared last and so destroyed first, before the temporary folder its file lies in.
    // Datasets local to a test are gone before either.
    test::TempDir tmp;
    fs::path folder;
    std::string file;
    Connection conn{"ConnectionYear"};
};

}  // namespace

TEST_F(YearDb, MoneyIsStoredRoundedAsIntegerWhenWholeElseReal) {
    Dataset t("TransTable", "Transaksies");
    t.setConnection(&conn);
    t.open();
    struct Case { double value; const char* type; const char* stored; };
    // Amounts keep four decimals: 12.345678 is stored as 12.3457, and 0.000001 rounds to 0, which
    // is whole and so becomes an integer. That 0 is still a value and not NULL.
    const Case cases[] = {{12.345678, "real", "12.3457"}, {0.000001, "integer", "0"}, {100.0, "integer", "100"},
                          {-0.5, "real", "-0.5"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(t.append());
        t["GBRek"].setString("900/001");
        t["Debiet"].setDouble(c.value);
        ASSERT_TRUE(t.post());
        std::string nr = t["Nr"].asString();
        EXPECT_EQ(sql1("SELECT typeof(Debiet) FROM Transaksies WHERE Nr=" + nr), c.type) << c.value;
        EXPECT_EQ(sql1("SELECT Debiet FROM Transaksies WHERE Nr=" + nr), c.stored) << c.value;
        EXPECT_FALSE(t["Debiet"].isNull());
    }
    // Read back through a fresh dataset, the amounts are exact.
    Dataset r("R", "Transaksies");
    r.setConnection(&conn);
    r.open();
    ASSERT_EQ(r.recordCount(), 4);
    r.first();
    // One unit is a ten-thousandth, so 12.3457 reads as 123457 units.
    EXPECT_EQ(r["Debiet"].asMoney().units(), 123457);
    r.next();
    // The second row holds the amount that was rounded to zero. Debiet and the unset Krediet both
    // read as zero money; isNull is what tells them apart.
    EXPECT_EQ(r["Debiet"].asMoney(), Money());
    EXPECT_FALSE(r["Debiet"].isNull());
    EXPECT_TRUE(r["Krediet"].isNull());
    EXPECT_EQ(r["Krediet"].asMoney(), Money());
}

TEST_F(YearDb, EmptyTextIsNullAndDatesDropTheTime) {
    Dataset t("T", "Transaksies");
    t.setConnection(&conn);
    t.open();
    ASSERT_TRUE(t.append());
    t["GBRek"].setString("900/001");
    t["Besonderhede"].setString("");
    t["Datum"].setString("2024-03-05 14:30:00");
    const std::string hash(97, 'h');  // longer than the declared width: kept whole
    t["BetaalVerw"].setString(hash);
    ASSERT_TRUE(t.post());
    std::string nr = t["Nr"].asString();
    EXPECT_EQ(sql1("SELECT typeof(Besonderhede) FROM Transaksies WHERE Nr=" + nr), "null");
    EXPECT_EQ(sql1("SELECT Datum || '|' || typeof(Datum) FROM Transaksies WHERE Nr=" + nr), "2024-03-05|text");
    EXPECT_EQ(sql1("SELECT BetaalVerw FROM Transaksies WHERE Nr=" + nr), hash);
    EXPECT_EQ(t["Besonderhede"].asString(), "");
    EXPECT_TRUE(t["Besonderhede"].isNull());
    // The file holds the date with dashes, the field shows it with slashes.
    EXPECT_EQ(t["Datum"].asString(), "2024/03/05");
    // A NULL date reads as the zero date and says it is null.
    EXPECT_TRUE(t["ReconBTW"].isNull());
    ASSERT_TRUE(t.edit());
    t["Datum"].clear();
    ASSERT_TRUE(t.post());
    EXPECT_TRUE(t["Datum"].isNull());
    EXPECT_EQ(t["Datum"].asDate().serial(), 0);
    // Periode was not set in this row: like a cleared date, a number without a value reads as
    // zero.
    EXPECT_EQ(t["Periode"].asInteger(), 0);
    EXPECT_EQ(sql1("SELECT typeof(Datum) FROM Transaksies WHERE Nr=" + nr), "null");
    // Texts that do not fit a typed field are refused with a clear error, and nothing is taken.
    ASSERT_TRUE(t.edit());
    EXPECT_THROW(t["Periode"].setString("twelve"), DatabaseError);
    // The shape of this text is right but February has no 30th day; the next one has a comma where
    // the decimal point belongs.
    EXPECT_THROW(t["Datum"].setString("2024-02-30"), DatabaseError);
    EXPECT_THROW(t["Debiet"].setString("1,00"), DatabaseError);
    t.cancel();
}

TEST_F(YearDb, AutoNumbersAreNotReusedUntilTheSequenceIsEmptied) {
    Dataset t("T", "Transaksies");
    t.setConnection(&conn);
    t.open();
    // The legs get the numbers 1, 2 and 3. Number 3 is then deleted, and the next leg must get 4,
    // not 3 again.
    for (int i = 0; i < 3; ++i) addLeg(t, "900/001", 1, "2024-03-01", "1");
    t.last();
    EXPECT_EQ(t["Nr"].asInteger(), 3);
    ASSERT_TRUE(t.remove());
    addLeg(t, "900/001", 1, "2024-03-01", "1");
    EXPECT_EQ(t["Nr"].asInteger(), 4);  // the row knows its number after the append

    conn.execute("DELETE FROM Transaksies");
    // SQLite keeps the highest number an AUTOINCREMENT table has used in sqlite_sequence. Deleting
    // the rows alone would let the numbering go on from 4; without this entry it starts at 1.
    conn.execute("DELETE FROM sqlite_sequence where name='Transaksies'");
    // The two deletes went past the dataset, so it has to read the table again before more legs
    // are added.
    t.refresh();
    EXPECT_EQ(t.recordCount(), 0);
    addLeg(t, "900/001", 1, "2024-03-01", "1");
    addLeg(t, "900/002", 1, "2024-03-01", "1");
    EXPECT_EQ(t["Nr"].asInteger(), 2);
    t.first();
    EXPECT_EQ(t["Nr"].asInteger(), 1);
}

TEST_F(YearDb, IdenticalRowsOfAKeylessTableAreDeletedOneAtATime) {
    Dataset c("CostDetail", "CostDetail");
    c.setConnection(&conn);
    c.open();
    // Three rows alike in both fields that are set. A delete that looked for its row by these
    // values would match all three, so the dataset has to tell the rows apart in some other way.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(c.append());
        c["KosteKode"].setString("WORKSHOP");
        c["Debiet"].setString("10");
        ASSERT_TRUE(c.post());
    }
    c.first();
    ASSERT_TRUE(c.remove());
    EXPECT_EQ(sql1("SELECT count(*) FROM CostDetail"), "2");
    // Editing one of two identical rows changes only that row.
    c.first();
    ASSERT_TRUE(c.edit());
    c["Debiet"].setString("12.5");
    ASSERT_TRUE(c.post());
    // It does not matter which of the two rows was edited: the inner query sorts the amounts, and
    // one 10 must be left beside the 12.5.
    EXPECT_EQ(sql1("SELECT group_concat(Debiet, ',') FROM (SELECT Debiet FROM CostDetail ORDER BY Debiet)"),
              "10,12.5");
    EXPECT_EQ(c.recordCount(), 2);
}

TEST_F(YearDb, TwoDatasetsOnOneRowKeepEachOthersChanges) {
    Dataset a("A", "Firma"), b("B", "Firma");
    a.setConnection(&conn);
    b.setConnection(&conn);
    a.open();
    b.open();
    // The template brings one Firma row with it, so both datasets stand on the same row without an
    // append.
    ASSERT_EQ(a.recordCount(), 1);
    ASSERT_TRUE(a.edit());
    a["Tel"].setString("021 555 0100");
    ASSERT_TRUE(a.post());
    // b is stale: it never saw the telephone number, and its post must not write it back.
    ASSERT_TRUE(b.edit());
    b["BTWRegNr"].setString("4123456789");
    ASSERT_TRUE(b.post());
    // Both values survive because a post writes the fields that were changed, not the whole row as
    // the dataset last read it.
    EXPECT_EQ(sql1("SELECT Tel || '|' || BTWRegNr FROM Firma"), "021 555 0100|4123456789");
}

TEST_F(YearDb, AMissingBoundColumnFailsTheOpenAndUnboundOnesAreCarried) {
    // A table made for this test, without the Rekening column that the first open asks for.
    conn.execute("CREATE TABLE \"Oud\" (\"GBRek\" VARCHAR(7), \"Extra\" VARCHAR(5))");
    Dataset d("Oud", "Oud");
    d.setConnection(&conn);
    d.setBoundFields({"GBRek", "Rekening"});
    // Caught by hand instead of with EXPECT_THROW, because the message itself is checked: it has
    // to name the missing column.
    try {
        d.open();
        FAIL() << "open should fail";
    } catch (const DatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Rekening"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(d.active());
    d.setBoundFields({"gbrek"});  // bound without regard to case
    d.open();
    EXPECT_TRUE(d.active());
    // Extra is not among the bound fields, yet it can be found, again without regard to case.
    EXPECT_TRUE(d.findField("EXTRA").has_value());
}

TEST_F(YearDb, LocateAndFindKey) {
    Dataset k("Kodelys", "Kodelys");
    k.setConnection(&conn);
    // findKey is given values without field names; this ordering is what makes GBRek the field
    // searched.
    k.setIndexFieldNames("GBRek");
    k.open();
    ASSERT_GT(k.recordCount(), 5);
    EXPECT_TRUE(k.findKey({"900/001"}));
    EXPECT_EQ(k["GBRek"].asString(), "900/001");
    EXPECT_FALSE(k.findKey({"900/999"}));
    EXPECT_EQ(k["GBRek"].asString(), "900/001");  // a failed search leaves the cursor

    std::string name = k["Rekening"].asString();
    // Moves off the wanted row first, so that a locate which found nothing or did not move could
    // not pass.
    k.first();
    EXPECT_TRUE(k.locate("Rekening", {name}));
    EXPECT_EQ(k["GBRek"].asString(), "900/001");
    std::string upper = name;
    // std::toupper is undefined for negative values, which a plain char above 127 can be; hence
    // the cast to unsigned char.
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    k.first();
    // A match is exact unless the options say otherwise. This relies on the name having at least
    // one lower-case letter, as it would equal its upper-case form if it had none.
    EXPECT_FALSE(k.locate("Rekening", {upper}));
    EXPECT_TRUE(k.locate("Rekening", {upper}, {.caseInsensitive = true}));
    EXPECT_EQ(k["GBRek"].asString(), "900/001");
    k.first();
    EXPECT_TRUE(k.locate("GBRek", {"90"}, {.partialKey = true}));
    EXPECT_EQ(k["GBRek"].asString().substr(0, 2), "90");
    // Accounts are ordered as text.
    k.first();
    // Starts empty, which sorts before any account number. As the comparison is strict, the loop
    // also fails on an account that occurs twice.
    std::string prev;
    for (; !k.eof(); k.next()) {
        EXPECT_LT(prev, k["GBRek"].asString());
        prev = k["GBRek"].asString();
    }
}

TEST_F(YearDb, MasterDetailHonoursTheDetailsFilterAndOrder) {
    Dataset legs("T", "Transaksies");
    legs.setConnection(&conn);
    legs.open();
    // Written out of order on purpose: the order seen in the detail must come from its index
    // fields and not from the file.
    addLeg(legs, "900/001", 2, "2024-04-10", "5", "second");
    addLeg(legs, "900/001", 1, "2024-03-20", "7", "first");
    addLeg(legs, "900/001", 1, "2024-03-05", "3", "first early");
    addLeg(legs, "900/002", 1, "2024-03-05", "4", "other account");
    addLeg(legs, "900/001", 0, nullptr, "9", "opening");

    Dataset acc("HTable", "Kodelys"), det("STable", "Transaksies");
    acc.setConnection(&conn);
    det.setConnection(&conn);
    acc.setIndexFieldNames("GBRek");
    det.setIndexFieldNames("GBRek;Periode;Datum");
    // Ties the detail to the current row of acc through GBRek. From here on, moving acc with
    // findKey is enough to change the rows det shows; the test does not refresh det.
    det.setMaster(&acc, "GBRek", "GBRek");
    det.setFilter("( Periode >= 1 ) and ( Periode <= 2 )");
    det.setFiltered(true);
    acc.open();
    det.open();

    auto descriptions = [&] {
        std::vector<std::string> out;
        for (det.first(); !det.eof(); det.next()) out.push_back(det["Besonderhede"].asString());
        return out;
    };
    ASSERT_TRUE(acc.findKey({"900/001"}));
    // Three conditions work together here: the master picks the account, the filter drops the
    // opening leg of period 0, and the order puts 5 March before 20 March within period 1, with
    // period 2 last.
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"first early", "first", "second"}));
    ASSERT_TRUE(acc.findKey({"900/002"}));
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"other account"}));
    // An account without legs: the detail is empty and at its end, but still open.
    ASSERT_TRUE(acc.findKey({"600/000"}));
    EXPECT_EQ(det.recordCount(), 0);
    EXPECT_TRUE(det.eof());

    // A leg appended to the detail belongs to the current account and takes its place in the order.
    ASSERT_TRUE(acc.findKey({"900/002"}));
    ASSERT_TRUE(det.append());
    // GBRek is left out on purpose, since the link to the master has to fill it. The date of 1
    // March puts the leg before the one of 5 March.
    det["Periode"].setInteger(1);
    det["Datum"].setString("2024/03/01");
    det["Besonderhede"].setString("new");
    ASSERT_TRUE(det.post());
    EXPECT_EQ(det["GBRek"].asString(), "900/002");
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"new", "other account"}));
    // A leg moved out of the filter leaves the view.
    det.first();
    ASSERT_TRUE(det.edit());
    // Period 5 lies outside the filter's 1 to 2, so the post takes the row out of the view
    // although it stays in the table.
    det["Periode"].setInteger(5);
    ASSERT_TRUE(det.post());
    EXPECT_EQ(descriptions(), (std::vector<std::string>{"other account"}));
    // Switching the filter off shows the opening leg of 900/001 as well.
    det.setFiltered(false);
    ASSERT_TRUE(acc.findKey({"900/001"}));
    // The three legs seen before plus the opening one. Its period 0 sorts before period 1, so it
    // comes first.
    EXPECT_EQ(det.recordCount(), 4);
    det.first();
    EXPECT_EQ(det["Besonderhede"].asString(), "opening");
}

TEST_F(YearDb, FilterOnADatasetAndAMalformedText) {
    Dataset t("T", "Transaksies");
    t.setConnection(&conn);
    t.open();
    addLeg(t, "900/001", 1, "2024-03-05", "1", "O'Brien");
    addLeg(t, "900/001", -1, nullptr, "2", "no period");
    addLeg(t, "000/000", 3, "2024-05-01", "3", "nothing");
    // Worked through the three legs: the first falls out on period 1, the third on account
    // 000/000. The second has no period and passes, so a missing value counts as different from 1
    // here, where SQL's NULL <> 1 would not be true.
    t.setFilter("( GBRek <> '000/000' ) and ( Periode <> 1 )");
    t.setFiltered(true);
    ASSERT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t["Besonderhede"].asString(), "no period");
    // filterLiteral takes care of the quote inside the name. Filtering is still on, so the new
    // text applies without another setFiltered.
    t.setFilter("( Besonderhede = " + filterLiteral("O'Brien") + " )");
    EXPECT_EQ(t.recordCount(), 1);
    t.setFiltered(false);
    // The closing bracket is missing. With filtering off the text is accepted as it is; the error
    // comes when filtering is switched on, which then stays off and leaves the three rows in view.
    t.setFilter("( GBRek = '900/001' ");
    EXPECT_THROW(t.setFiltered(true), FilterError);
    EXPECT_FALSE(t.filtered());
    EXPECT_EQ(t.recordCount(), 3);
}

TEST_F(YearDb, AnInterruptedCommandLeavesNothing) {
    Dataset t("T", "Transaksies");
    t.setConnection(&conn);
    t.open();
    addLeg(t, "900/001", 1, "2024-03-05", "1", "before");
    auto command = [&](bool failHalfway) {
        // Undoes what was written if it is destroyed before commit. The exception leaves this
        // block at i = 5, so the five legs posted by then have to disappear from the file and from
        // the dataset.
        Transaction tx(conn);
        for (int i = 0; i < 10; ++i) {
            if (failHalfway && i == 5) throw std::runtime_error("disk full");
            addLeg(t, "900/001", 1, "2024-03-05", "1", "inside");
        }
        tx.commit();
    };
    EXPECT_THROW(command(true), std::runtime_error);
    EXPECT_EQ(sql1("SELECT count(*) FROM Transaksies"), "1");
    EXPECT_EQ(t.recordCount(), 1);  // the dataset reads the table again after the rollback
    EXPECT_EQ(t["Besonderhede"].asString(), "before");
    // The same command run to its end: one leg from before and ten new ones make 11.
    command(false);
    EXPECT_EQ(sql1("SELECT count(*) FROM Transaksies"), "11");
    EXPECT_EQ(t.recordCount(), 11);
}

TEST_F(YearDb, HooksAbortSilentlyAndValidatorsRefuseValues) {
    Dataset t("T", "Transaksies");
    t.setConnection(&conn);
    t.open();
    addLeg(t, "900/001", 1, "2024-03-05", "1", "keep");
    int asked = 0;
    // An Abort from a hook does not reach the caller: remove gives false and the row stays. The
    // counter shows that the hook was asked and that remove did not fail for another reason.
    t.beforeDelete = [&](Dataset&) { ++asked; throw Abort(); };
    EXPECT_FALSE(t.remove());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(sql1("SELECT count(*) FROM Transaksies"), "1");

    t.beforePost = [](Dataset& d) {
        if (d["GBRek"].asString().empty()) throw Abort();
    };
    ASSERT_TRUE(t.append());
    EXPECT_FALSE(t.post());
    // A post stopped by its hook leaves the new row in the making, so it can still be completed
    // or, as here, cancelled.
    EXPECT_EQ(t.state(), DatasetState::Insert);
    t.cancel();
    EXPECT_EQ(t.recordCount(), 1);

    // The validator sees the new value through the field. "9001" has four characters and not
    // seven, so setString gives false and the field has its former value again.
    t.setValidator("GBRek", [](Field f) {
        if (f.asString().size() != 7) throw Abort();
    });
    ASSERT_TRUE(t.edit());
    EXPECT_FALSE(t["GBRek"].setString("9001"));
    EXPECT_EQ(t["GBRek"].asString(), "900/001");
    EXPECT_TRUE(t["GBRek"].setString("900/002"));
    ASSERT_TRUE(t.post());
    EXPECT_EQ(sql1("SELECT GBRek FROM Transaksies"), "900/002");

    Dataset ro("RO", "Transaksies");
    ro.setConnection(&conn);
    ro.setReadOnly(true);
    ro.open();
    // A read-only dataset throws on edit, unlike the hooks above, which make a call return false.
    EXPECT_THROW(ro.edit(), DatabaseError);
}

TEST_F(YearDb, CalculatedFieldsAreComputedPerRow) {
    Dataset b("BTW", "BTWTipes");
    b.setConnection(&conn);
    // Added before the open. The field has no column in BTWTipes; its value comes from
    // onCalcFields.
    b.addCalcField("Dubbel", FieldKind::Double);
    int calls = 0;
    b.onCalcFields = [&](Dataset& d) {
        ++calls;
        // Sets a calculated field outside any edit: the loop below merely moves through the rows,
        // and this assignment has to work there too.
        d["Dubbel"].setDouble(d["Persentasie"].asDouble() * 2);
    };
    b.setIndexFieldNames("BTWKode");
    b.open();
    ASSERT_GT(b.recordCount(), 1);
    for (b.first(); !b.eof(); b.next())
        EXPECT_DOUBLE_EQ(b["Dubbel"].asDouble(), b["Persentasie"].asDouble() * 2);
    // After the loop the cursor is past the end, so valueAt has to work out the last row's
    // calculated value without that row being the current one.
    int row = b.recordCount() - 1;
    int idx = b.fieldIndex("Dubbel");
    EXPECT_DOUBLE_EQ(b.valueAt(row, idx).toDouble(), b.valueAt(row, b.fieldIndex("Persentasie")).toDouble() * 2);
    EXPECT_GT(calls, 0);
    // While a row is edited, its calculated fields follow the edit buffer.
    b.first();
    ASSERT_TRUE(b.edit());
    b["Persentasie"].setDouble(21);
    // Twice the 21 in the edit buffer, before any post. The cancel then drops the edit.
    EXPECT_DOUBLE_EQ(b["Dubbel"].asDouble(), 42);
    b.cancel();
}

TEST_F(YearDb, ClosingTheConnectionClosesItsDatasetsAndRebindingReopens) {
    Dataset t("T", "Kodelys");
    t.setConnection(&conn);
    t.open();
    int events = 0;
    // The comparison adds 1 for a Closed event and 0 for another, so the total shows that closing
    // was announced exactly once.
    t.addListener([&](Dataset&, DatasetEvent e) { events += e == DatasetEvent::Closed; });
    conn.close();
    EXPECT_FALSE(t.active());
    EXPECT_EQ(events, 1);
    EXPECT_THROW(t["GBRek"].asString(), DatabaseError);

    Connection other("ConnectionNewYear");
    fs::path second = test::makeYearFolder(tmp.path(), "Second");
    other.open((second / "VelkorTellixDataFile.db").string());
    // The same dataset object goes on to the other year's database; the new connection has to be
    // set before it is opened again.
    t.setConnection(&other);
    t.open();
    EXPECT_GT(t.recordCount(), 0);
    EXPECT_THROW(Connection("x").open((tmp.path() / "missing.db").string()), DatabaseError);
}

// ------------------------------------------------------------------------------ views over one table

namespace {

// The descriptions of a dataset's visible rows, in its order.
std::vector<std::string> texts(Dataset& d, const char* field = "Besonderhede") {
    std::vector<std::string> out;
    for (int r = 0; r < d.recordCount(); ++r) out.push_back(d.valueAt(r, d.fieldIndex(field)).toString());
    return out;
}

// What the file holds, in rowid order, read past our own layer.
std::vector<std::string> fileTexts(Connection& conn) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    // Rowid order is also the order of a dataset without index fields, which lets a test compare
    // the two lists directly.
    sqlite3_prepare_v2(conn.handle(), "SELECT Besonderhede FROM Transaksies ORDER BY rowid", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        out.push_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    sqlite3_finalize(st);
    return out;
}

}  // namespace

TEST_F(YearDb, ViewsOfOneTableShareItsRowsAndKeepTheirOwnOrderFilterAndRow) {
    Dataset byAccount("A", "Transaksies"), inFileOrder("B", "Transaksies");
    for (Dataset* d : {&byAccount, &inFileOrder}) d->setConnection(&conn);
    byAccount.setIndexFieldNames("GBRek;Periode");
    byAccount.setFilter("Periode >= 1");
    byAccount.setFiltered(true);
    // Opened first and filled with legs; the other view opens later and is expected to take over
    // these rows rather than a copy of its own.
    inFileOrder.open();
    addLeg(inFileOrder, "900/002", 1, "2024-03-05", "1", "b1");
    addLeg(inFileOrder, "900/001", 2, "2024-04-05", "2", "a2");
    addLeg(inFileOrder, "900/001", 0, nullptr, "3", "a0");
    byAccount.open();
    EXPECT_TRUE(byAccount.sharesRowsWith(inFileOrder));
    // Account 900/001 comes before 900/002, and a0 is missing because its period is 0.
    EXPECT_EQ(texts(byAccount), (std::vector<std::string>{"a2", "b1"}));
    EXPECT_EQ(texts(inFileOrder), (std::vector<std::string>{"b1", "a2", "a0"}));

    // Each keeps its own current row.
    byAccount.last();
    inFileOrder.first();
    EXPECT_EQ(byAccount["Besonderhede"].asString(), "b1");
    EXPECT_EQ(inFileOrder["Besonderhede"].asString(), "b1");
    inFileOrder.next();
    EXPECT_EQ(byAccount["Besonderhede"].asString(), "b1");

    // A post through one is seen by the other at once; a changed order field moves the row in the other's
    // order, and the other's current row stays the row it was.
    ASSERT_TRUE(inFileOrder.edit());
    // The current row is a2, reached by the next above. Under account 900/003 it moves behind b1
    // in the order by account but keeps its second place in the file's order.
    inFileOrder["GBRek"].setString("900/003");
    inFileOrder["Besonderhede"].setString("c2");
    ASSERT_TRUE(inFileOrder.post());
    EXPECT_EQ(texts(byAccount), (std::vector<std::string>{"b1", "c2"}));
    EXPECT_EQ(byAccount["Besonderhede"].asString(), "b1");
    // A leg added through one enters the other in its place, when its filter lets it through.
    addLeg(inFileOrder, "900/001", 3, "2024-05-05", "4", "a3");
    addLeg(inFileOrder, "900/001", 0, nullptr, "5", "a0 too");
    EXPECT_EQ(texts(byAccount), (std::vector<std::string>{"a3", "b1", "c2"}));
    EXPECT_EQ(texts(inFileOrder), (std::vector<std::string>{"b1", "c2", "a0", "a3", "a0 too"}));
    // Filters and orders stay each view's own.
    inFileOrder.setFilter("Periode = 0");
    inFileOrder.setFiltered(true);
    EXPECT_EQ(texts(inFileOrder), (std::vector<std::string>{"a0", "a0 too"}));
    EXPECT_EQ(texts(byAccount), (std::vector<std::string>{"a3", "b1", "c2"}));
    // A delete through one leaves both.
    ASSERT_TRUE(byAccount.locate("Besonderhede", {Value("a3")}));
    ASSERT_TRUE(byAccount.remove());
    inFileOrder.setFiltered(false);
    EXPECT_EQ(texts(inFileOrder), (std::vector<std::string>{"b1", "c2", "a0", "a0 too"}));
    EXPECT_EQ(fileTexts(conn), texts(inFileOrder));
    // A view given a new filter and not looked at yet still shows, once looked at, the posts of the others.
    byAccount.setFilter("Periode = 0");
    ASSERT_TRUE(inFileOrder.locate("Besonderhede", {Value("b1")}));
    ASSERT_TRUE(inFileOrder.edit());
    inFileOrder["Periode"].setInteger(0);
    ASSERT_TRUE(inFileOrder.post());
    EXPECT_EQ(texts(byAccount), (std::vector<std::string>{"a0", "a0 too", "b1"}));
}

TEST_F(YearDb, AViewEditingAStaleRowWritesOnlyWhatItChanged) {
    Dataset a("A", "Transaksies"), b("B", "Transaksies");
    for (Dataset* d : {&a, &b}) d->setConnection(&conn);
    a.open();
    addLeg(a, "900/001", 1, "2024-03-05", "1", "leg");
    b.open();
    ASSERT_TRUE(b.edit());  // b's edit buffer is taken before a's post
    ASSERT_TRUE(a.edit());
    a["Faktuur"].setString("INV7");
    ASSERT_TRUE(a.post());
    b["Besonderhede"].setString("described");
    // b's buffer still has Faktuur without a value. Writing the whole buffer would wipe out INV7;
    // writing the changed field alone keeps both.
    ASSERT_TRUE(b.post());
    EXPECT_EQ(sql1("SELECT Faktuur || '|' || Besonderhede FROM Transaksies"), "INV7|described");
    for (Dataset* d : {&a, &b}) {
        EXPECT_EQ((*d)["Faktuur"].asString(), "INV7") << d->name();
        EXPECT_EQ((*d)["Besonderhede"].asString(), "described") << d->name();
    }
}

// However the file was written (a command's statements, a truncating delete, another connection, a
// rollback), a refresh shows exactly what it holds, in every view.
TEST_F(YearDb, ARefreshShowsWhatTheFileHoldsHoweverItWasWritten) {
    Dataset a("A", "Transaksies"), b("B", "Transaksies");
    for (Dataset* d : {&a, &b}) d->setConnection(&conn);
    b.setIndexFieldNames("Besonderhede");
    a.open();
    for (const char* t : {"one", "two", "three"}) addLeg(a, "900/001", 1, "2024-03-05", "1", t);
    b.open();
    Connection other("other");
    other.open(file);
    struct Case {
        const char* what;
        std::function<void()> write;
        std::vector<std::string> inOrder;  // b's order
    };
    // The cases run in this order and build on each other: each starts from the rows the one
    // before it left. That is why the rolled-back command expects the same list as the case before
    // it.
    const Case cases[] = {
        {"statements of this connection", [&] {
             // The dataset layer takes no part in these statements; the refresh alone has to find
             // the changed, the deleted and the added row.
             Transaction tx(conn);
             conn.execute("UPDATE Transaksies SET Besonderhede = 'zwei' WHERE Besonderhede = 'two'");
             conn.execute("DELETE FROM Transaksies WHERE Besonderhede = 'one'");
             conn.execute("INSERT INTO Transaksies (GBRek, Besonderhede) VALUES ('900/002', 'four')");
             tx.commit();
         }, {"four", "three", "zwei"}},
        {"another connection", [&] { other.execute("UPDATE Transaksies SET Besonderhede = 'drei' WHERE Besonderhede = 'three'"); },
         {"drei", "four", "zwei"}},
        {"a rolled-back command", [&] {
             // There is no commit, so tx rolls the update back when the block ends, and "gone"
             // must not show up in any view.
             Transaction tx(conn);
             conn.execute("UPDATE Transaksies SET Besonderhede = 'gone'");
         }, {"drei", "four", "zwei"}},
        {"a delete of every row", [&] { conn.execute("DELETE FROM Transaksies"); }, {}},
    };
    for (const Case& c : cases) {
        c.write();
        a.refresh();
        EXPECT_EQ(texts(a), fileTexts(conn)) << c.what;
        // b has not been refreshed yet: a's refresh renews the rows both views share, and b puts
        // them in its own order. Its own refresh below must then change nothing.
        EXPECT_EQ(texts(b), c.inOrder) << c.what;
        b.refresh();
        EXPECT_EQ(texts(b), c.inOrder) << c.what;
    }
}

TEST_F(YearDb, ADetailGivenANewFilterFollowsItsMasterBeforeItIsLookedAt) {
    Dataset legs("T", "Transaksies");
    legs.setConnection(&conn);
    legs.open();
    addLeg(legs, "900/001", 1, "2024-03-05", "1", "a1");
    addLeg(legs, "900/001", 2, "2024-04-05", "2", "a2");
    addLeg(legs, "900/002", 2, "2024-04-06", "3", "b2");
    addLeg(legs, "900/002", 3, "2024-05-06", "4", "b3");
    Dataset acc("HTable", "Kodelys"), det("STable", "Transaksies");
    for (Dataset* d : {&acc, &det}) d->setConnection(&conn);
    acc.setIndexFieldNames("GBRek");
    det.setIndexFieldNames("GBRek;Periode;Datum");
    det.setMaster(&acc, "GBRek", "GBRek");
    acc.open();
    det.open();
    ASSERT_TRUE(acc.findKey({"900/001"}));
    // Puts the detail on a2, the last leg of the first account, so that a position kept by mistake
    // would show once the master has moved.
    det.last();
    det.setFilter("Periode >= 2");
    det.setFiltered(true);
    // The master moves while the detail's new filter has not been applied to any read yet. The
    // rows must follow both: account 900/002 and period 2 or later.
    ASSERT_TRUE(acc.findKey({"900/002"}));
    EXPECT_EQ(texts(det), (std::vector<std::string>{"b2", "b3"}));
    // The detail starts on the first leg of the new account, at the beginning and not at the end,
    // whatever row it was on before.
    EXPECT_EQ(det["Besonderhede"].asString(), "b2");
    EXPECT_TRUE(det.bof());
    EXPECT_FALSE(det.eof());
}
