// The journal and the credit sales batch posted through their real windows on the offscreen platform on
// generated years of 10k, 100k and 1M legs, each beside SQLite doing the same writes in the same run.
//
// Journal: 10k rows in balanced pairs (one pair in ten on the VAT account with a code and an amount),
// posted with the window's command, its question answered Yes in code. Credit sales: 10k lines to debtors
// of the generated chart, VAT codes at 0 % and 15 %, half of them with cost codes that exist. Beside each,
// on a copy of the same file, SQLite inserting the same legs and cost records, worked out beforehand with
// the posting rules, and deleting the same capture rows with prepared statements in one transaction.
// Also the opening of the journal and of both credit batch windows on each year.
// Prints figures; nothing here asserts a time.
//
//   vt_journal_bench [legs ...]     (default: 10000 100000 1000000; VT_BENCH_RUNS repeats each, default 3)
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BTWZoemUnit.h"
#include "BTWunit.h"
#include "BenchSqlite.h"
#include "BenchSupport.h"
#include "BenchWindows.h"
#include "Connection.h"
#include "CreditBatchPosting.h"
#include "DataUnit.h"
#include "DatumZoemUnit.h"
#include "DebiteureBondelF.h"
#include "GBZoemUnit.h"
#include "JoernaalUnit.h"
#include "JournalPosting.h"
#include "KVZoemUnit.h"
#include "KodelysUnit.h"
#include "KosteZoemUnit.h"
#include "KrediteureBondelF.h"
#include "ModalDriver.h"
#include "PerZoemUnit.h"
#include "ProgramFolder.h"
#include "YearContext.h"

namespace fs = std::filesystem;
using namespace vt::bench;
using vt::Money;
namespace c = vt::capture;

namespace {

// Times two postings against a SQLite reference on the same data. For each size a prepared year
// with capture rows is built once and kept in the bench folder. Each run then works out the
// expected legs and cost records from a copy, times SQLite writing them, and times the real
// windows posting the same rows in a program folder. The row counts of both sides must agree
// before a run's leg and cost counts are recorded. Figures gather per year size over the runs, and
// main prints their medians and the ratios.
constexpr int kRows = 10000;
// The codes run from C001 to C020; the sales lines take theirs from the same range, so each code
// they name exists in CostRek.
constexpr int kCodes = 20;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

using Sqlite = SqliteFile;

// Pads with zeros, so 7 gives "007" and matches the codes inserted into CostRek.
std::string threeDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d", n);
    return buf;
}

// The accounts of the chart a capture line may name: no group accounts, cash books or the VAT account;
// the debtors apart from the others.
std::vector<std::string> chartAccounts(Sqlite& db, bool debtors) {
    std::vector<std::string> out;
    // The fixed order makes the picks by index in prepareYear the same for the same chart.
    sqlite3_stmt* st = db.prepare("SELECT GBRek FROM Kodelys ORDER BY GBRek");
    while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string a = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // The length is tested first, because substr(4) throws on a text shorter than four
        // characters. An account reads like 123/456, so "000" from position 4 marks a group
        // account.
        if (a.size() != 7 || a.substr(4) == "000" || a.rfind("900", 0) == 0 || a.rfind("800", 0) == 0) continue;
        // Comparing the two booleans serves both lists: with debtors true only the 600 accounts
        // stay, with false only the rest.
        if ((a.rfind("600", 0) == 0) == debtors) out.push_back(a);
    }
    sqlite3_reset(st);
    return out;
}

// Gives a date inside period 1 + i % 12, the same formula the capture rows use for Periode. For i
// = 11 the period is 12 and the month 14, which becomes February 2025, day 12. Days stop at 28, so
// the date exists in every month and the optional holds a value.
vt::Date dateOf(int i) {
    const int period = 1 + i % 12;
    const int month = 2 + period;  // period 1 is March
    return *vt::Date::fromYmd(2024 + (month > 12 ? 1 : 0), (month - 1) % 12 + 1, 1 + i % 28);
}

// A copy of the generated year with cost codes, the journal rows and the credit sales lines.
void prepareYear(const fs::path& generated, const fs::path& file) {
    fs::copy_file(generated, file, fs::copy_options::overwrite_existing);
    Sqlite db(file);
    // One transaction around all inserts spares a commit per row.
    db.exec("BEGIN");
    for (int i = 1; i <= kCodes; ++i)
        db.exec("INSERT INTO CostRek (Kode, Beskrywing) VALUES ('C" + threeDigits(i) + "', 'Cost centre " +
                std::to_string(i) + "')");
    const std::vector<std::string> others = chartAccounts(db, false);
    const std::vector<std::string> debtors = chartAccounts(db, true);
    // The picks below take an index modulo the list size, which would divide by zero on an empty
    // list.
    if (others.empty() || debtors.empty()) fail("the generated chart has no accounts to post to");

    sqlite3_stmt* row = db.prepare(
        "INSERT INTO Joernale (GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, Hoev, Debiet, Krediet, "
        "ReconBTW) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // i moves by two and both sides use the same i for amount, period and date, so a pair balances
    // within one period.
    for (int i = 0; i < kRows; i += 2) {
        // Spreads the amounts without a random source, so a rebuilt year is identical. For i = 2
        // this is (1000 + 146662) * 100 = 14766200 units; the 1000 keeps every amount above zero.
        const Money amount = Money::fromUnits((1000 + (static_cast<int64_t>(i) * 73331) % 5000000) * 100);
        // Counts pairs, not rows: pairs 0, 10, 20 and so on, 500 of the 5000.
        const bool vat = (i / 2) % 10 == 0;
        for (int side = 0; side < 2; ++side) {
            // Only the credit side can fall on the VAT account. The offset of 13 moves the second
            // side to another place in the list than the first.
            const std::string account = side == 1 && vat ? "800/000" : others[static_cast<size_t>(i * 7 + side * 13) % others.size()];
            bindText(row, 1, account);
            sqlite3_bind_int(row, 2, 1 + i % 12);
            bindText(row, 3, dateOf(i).toIso());
            bindText(row, 4, "J" + std::to_string(i / 2));
            bindText(row, 5, "INV" + std::to_string(i / 2));
            bindText(row, 6, "Journal entry " + std::to_string(i + side));
            if (side == 1 && vat) sqlite3_bind_double(row, 7, amount.toDouble() * 7.6667);
            // Side 0 fills Debiet and side 1 Krediet with the same amount. SQLite keeps bindings
            // over a reset, so the slots a row leaves unbound have to be cleared between rows.
            bindOpt(row, side == 0 ? 8 : 9, std::optional<Money>(amount));
            if (side == 1 && vat) bindText(row, 10, "1");
            db.step(row);
        }
    }

    sqlite3_stmt* line = db.prepare(
        "INSERT INTO DebBondel (DRekNo, RekNo, Periode, Datum, Faktuur, Besonderhede, BTW, Inklusief, Recon, "
        "KosteKode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < kRows; ++i) {
        const Money amount = Money::fromUnits((1000 + (static_cast<int64_t>(i) * 73331) % 5000000) * 100);
        bindText(line, 1, debtors[static_cast<size_t>(i) % debtors.size()]);
        bindText(line, 2, others[static_cast<size_t>(i * 7) % others.size()]);
        sqlite3_bind_int(line, 3, 1 + i % 12);
        bindText(line, 4, dateOf(i).toIso());
        bindText(line, 5, "S" + std::to_string(i));
        bindText(line, 6, "Sale " + std::to_string(i));
        // Even lines get code 0 and odd lines code 1. The Recon lines below are multiples of ten
        // and therefore all carry code 0.
        sqlite3_bind_int(line, 7, i % 2);
        sqlite3_bind_double(line, 8, amount.toDouble());
        sqlite3_bind_int(line, 9, i % 10 == 0 ? 1 : 0);
        if ((i / 2) % 2 == 0) bindText(line, 10, "C" + threeDigits(1 + (i / 3) % kCodes));
        db.step(line);
    }
    db.exec("COMMIT");
}

// Returns the cached year or builds it. The folder name holds only the generator revision and the
// leg count, so a change to prepareYear or kRows takes effect once the old folder is deleted.
fs::path preparedYear(int legs) {
    const fs::path dir = benchDir() / ("journal-r" + std::to_string(kGeneratorRevision) + "-" + std::to_string(legs));
    const fs::path file = dir / "VelkorTellixDataFile.db";
    if (!fs::exists(file)) {
        fs::create_directories(dir);
        prepareYear(generatedYear("window", legs, 750), file);
    }
    return file;
}

// ------------------------------------------------------------------------------------- the reference

struct Precomputed {
    std::vector<c::Leg> legs;
    std::vector<c::CostRecord> cost;
    // Table and key column are joined into the DELETE text as they are, so they must be plain SQL
    // names; removed holds the key values to delete.
    std::string table;
    std::string key;
    std::vector<int64_t> removed;
};

// Each journal row becomes exactly one leg, and cost stays empty, so the cost loop of the
// reference does nothing for the journal.
Precomputed precomputeJournal(const fs::path& file) {
    vt::Connection db("precompute");
    db.open(file.string());
    Precomputed p;
    for (const c::JournalRow& r : c::readJournalRows(db)) {
        p.legs.push_back(c::journalLeg(r));
        p.removed.push_back(r.nr);
    }
    db.close();
    p.table = "Joernale";
    p.key = "Nr";
    return p;
}

// A line can give several legs but at most one cost record, so legs and cost are collected
// separately, while its rowid is noted once for the delete.
Precomputed precomputeSales(const fs::path& file) {
    vt::Connection db("precompute");
    db.open(file.string());
    const c::CodeTables codes = c::CodeTables::read(db);
    Precomputed p;
    for (const c::CreditLine& l : c::readCreditLines(db, c::CreditBatchKind::Sales)) {
        // The basis has to lead to as many legs as the window writes, since run compares the
        // totals.
        c::CreditLinePosting lp = c::postingOfCreditLine(l, c::CreditBatchKind::Sales, codes, c::VatBasis::Invoice);
        for (c::Leg& leg : lp.legs) p.legs.push_back(std::move(leg));
        if (lp.cost) p.cost.push_back(*lp.cost);
        p.removed.push_back(l.rowid);
    }
    db.close();
    p.table = "DebBondel";
    p.key = "rowid";
    return p;
}

// SQLite writing the precomputed rows and deleting the capture rows in one transaction; the statements are
// prepared inside the timing, as a posting prepares its own.
double referencePosting(const fs::path& file, const Precomputed& p) {
    Sqlite db(file);
    // The file is opened before the clock starts; everything from BEGIN to COMMIT counts,
    // including the write to disk that the commit brings.
    return seconds([&] {
        // IMMEDIATE takes the write lock at once instead of at the first insert.
        db.exec("BEGIN IMMEDIATE");
        sqlite3_stmt* leg = db.prepare(
            "INSERT INTO Transaksies (GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, Hoev, Debiet, "
            "Krediet, ReconBTW, FaktuurLocation) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_stmt* cost = db.prepare(kCostInsert);
        sqlite3_stmt* del = db.prepare("DELETE FROM " + p.table + " WHERE " + p.key + " = ?");
        for (const auto& l : p.legs) {
            bindLeg(leg, l);
            // The document goes into the eleventh slot, FaktuurLocation, apart from the rest of
            // the leg.
            bindOpt(leg, 11, l.document);
            db.step(leg);
        }
        for (const auto& r : p.cost) {
            bindCost(cost, r);
            db.step(cost);
        }
        for (int64_t key : p.removed) {
            sqlite3_bind_int64(del, 1, key);
            db.step(del);
        }
        db.exec("COMMIT");
    });
}

// ---------------------------------------------------------------------------------------- the windows

void openYear(const fs::path& programDir, const std::string& yearName) {
    openCaptureYear(programDir, yearName, programDir / yearName);
}

void closeYear() { closeCaptureYear(); }

fs::path programFolder(const std::string& yearName, const fs::path& prepared) {
    const fs::path dir = programFolderWith("journal-program", yearName, prepared);
    // The year file gets the same treatment as the reference copy in run, so both sides start from
    // a like state.
    settle(dir / yearName / "VelkorTellixDataFile.db");
    return dir;
}

// The posting command of a window, its question answered Yes; its time in ms.
double post(QPushButton* button, const char* question) {
    // The driver must exist before the click, because the click returns only after the question
    // has been answered. The limit is 20 minutes in milliseconds, room for the largest year.
    vt::test::ModalDriver driver(20 * 60 * 1000);
    driver.expect({question, vt::mrYes});
    const double ms = seconds([&] { button->click(); }) * 1e3;
    // A question still pending never appeared, and an unexpected message may mean the posting
    // stopped early; in both cases the time would be worthless.
    if (driver.pending() != 0 || !driver.unexpected().isEmpty())
        fail(std::string("the posting's messages were not as expected: ") + driver.unexpected().join(" | ").toStdString());
    return ms;
}

void run(int legs, Figures& f) {
    const fs::path prepared = preparedYear(legs);

    const fs::path refCopy = workingCopy(prepared, "journal-reference.db");
    settle(refCopy);
    // Both lists are worked out before either reference posting runs, because a posting deletes
    // the capture rows they are read from.
    const Precomputed journal = precomputeJournal(refCopy);
    const Precomputed sales = precomputeSales(refCopy);
    f.add("journal_reference", referencePosting(refCopy, journal) * 1e3);
    f.add("sales_reference", referencePosting(refCopy, sales) * 1e3);
    {
        Sqlite check(refCopy);
        // Counts cannot be negative, so a sum of zero proves both tables empty. The block closes
        // this connection before the file is removed.
        if (check.count("SELECT COUNT(*) FROM Joernale") + check.count("SELECT COUNT(*) FROM DebBondel") != 0)
            fail("the reference left capture rows");
    }
    fs::remove(refCopy);

    const std::string yearName = "Journal" + std::to_string(legs);
    const fs::path dir = programFolder(yearName, prepared);
    openYear(dir, yearName);
    f.add("open_purchases", openWindow(KrediteureBondelForm));
    closeWindow(KrediteureBondelForm);
    f.add("open_journal", openWindow(JoernaalForm));
    // A window that shows fewer rows would post less work and give a flattering time.
    if (JoernaalForm->JTable.recordCount() != kRows) fail("the journal window does not show the rows");
    f.add("journal_post", post(JoernaalForm->SpeedButton1, "Post to General Ledger ?"));
    closeWindow(JoernaalForm);
    f.add("open_sales", openWindow(DebiteureBondelForm));
    if (DebiteureBondelForm->DebTable.recordCount() != kRows) fail("the credit sales window does not show the lines");
    f.add("sales_post", post(DebiteureBondelForm->SpeedButton1, "Pos bondel na grootboek ?"));
    closeWindow(DebiteureBondelForm);
    // The year is closed before the checks below open its file on a connection of their own.
    closeYear();

    Sqlite check(dir / yearName / "VelkorTellixDataFile.db");
    if (check.count("SELECT COUNT(*) FROM Joernale") + check.count("SELECT COUNT(*) FROM DebBondel") != 0)
        fail("the postings left capture rows");
    // The year began with this many legs, so a 10000-leg year must now hold 10000 plus the journal
    // legs plus the sales legs. Only the number is compared, not the amounts.
    if (check.count("SELECT COUNT(*) FROM Transaksies") !=
        legs + static_cast<int64_t>(journal.legs.size() + sales.legs.size()))
        fail("the postings wrote another number of legs than the reference");
    // Counts the whole table, so it relies on the prepared year having no cost records of its own.
    if (check.count("SELECT COUNT(*) FROM CostDetail") != static_cast<int64_t>(sales.cost.size()))
        fail("the posting wrote another number of cost records than the reference");
    f.add("journal_legs", static_cast<double>(journal.legs.size()));
    f.add("sales_legs", static_cast<double>(sales.legs.size()));
    f.add("sales_cost", static_cast<double>(sales.cost.size()));
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when QApplication is constructed, so this comes first; a value already
    // set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<int> sizes = benchSizes(argc, argv, {10000, 100000, 1000000});
    const int runs = benchRuns(3);

    std::map<int, Figures> figures;
    for (int legs : sizes) {
        // All runs of one size add to the same Figures, from which the medians below are taken.
        Figures& f = figures[legs];
        for (int i = 0; i < runs; ++i) run(legs, f);
        std::printf("\n%d legs, 750 accounts, median of %d run(s)\n", legs, runs);
        const auto line = [&](const char* what, const char* mine, const char* ref) {
            const double m = f.med(mine), s = f.med(ref);
            // The ratio prints as 0.00 when the reference is zero, which avoids a division by
            // zero.
            std::printf("  %-44s %9.1f ms   SQLite, same rows, one transaction %9.1f ms   ratio %5.2f (budget 2.0)\n",
                        what, m, s, s > 0 ? m / s : 0.0);
        };
        std::printf("  journal of %d rows (%.0f legs)\n", kRows, f.med("journal_legs"));
        line("SpeedButton1Click", "journal_post", "journal_reference");
        std::printf("  credit sales batch of %d lines (%.0f legs, %.0f cost records)\n", kRows, f.med("sales_legs"),
                    f.med("sales_cost"));
        line("SpeedButton1Click", "sales_post", "sales_reference");
        std::printf("  opening the windows: journal %.1f ms, credit sales %.1f ms, credit purchases %.1f ms\n",
                    f.med("open_journal"), f.med("open_sales"), f.med("open_purchases"));
        // Shows the finished size at once, even into a pipe, before the next and perhaps much
        // longer one starts.
        std::fflush(stdout);
    }

    // Needs the 10k year as the base and at least one other size to set against it.
    if (figures.count(10000) && figures.size() > 1) {
        const Figures& small = figures.at(10000);
        std::printf("\nagainst the 10k-leg year (budget: within 20 %%)\n");
        for (const auto& [legs, f] : figures) {
            if (legs == 10000) continue;
            std::printf("  %7d legs: journal %5.2f x, credit sales %5.2f x the posting at 10k; opening %5.2f x, %5.2f x, "
                        "%5.2f x\n",
                        legs, f.med("journal_post") / small.med("journal_post"),
                        f.med("sales_post") / small.med("sales_post"), f.med("open_journal") / small.med("open_journal"),
                        f.med("open_sales") / small.med("open_sales"),
                        f.med("open_purchases") / small.med("open_purchases"));
        }
    }
    return 0;
}
