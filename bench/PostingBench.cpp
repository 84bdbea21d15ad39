// The bank batch window's posting and saving on big years, through the real window on the offscreen
// platform, each beside SQLite doing the same writes in the same run.
//
// Posting: a batch of 10k payment lines on the cash book 900/001 of a generated year (VAT codes at 0 % and
// 15 %, one line in five on a debtor or creditor under payment basis, half the lines with cash-flow and cost
// codes that exist, 2,000 references typed in mixed case) posted with the window's command, its question
// answered Yes in code; beside it, on a copy of the same file, SQLite inserting the same legs and side
// records, worked out beforehand, and deleting the same batch lines with prepared statements in one
// transaction.
//
// Saving: one line of a 1,000-line batch changed and saved through the window's payments dataset (its save
// rules, the reconciled mark spread over the line's reference group, the refreshes), beside SQLite's own
// one-row UPDATE committed alone on the same file, and the same saves with the mark left alone; and the
// window's opening on each year.
// Prints figures; nothing here asserts a time.
//
//   vt_posting_bench [legs ...]     (default: 10000 100000 1000000; VT_BENCH_RUNS repeats each, default 3)
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BTWZoemUnit.h"
#include "BTWunit.h"
#include "BankBatchPosting.h"
#include "BenchSqlite.h"
#include "BenchSupport.h"
#include "BenchWindows.h"
#include "BondelF.h"
#include "Connection.h"
#include "DataUnit.h"
#include "DatumZoemUnit.h"
#include "GBZoemUnit.h"
#include "KVZoemUnit.h"
#include "KodelysUnit.h"
#include "KosteZoemUnit.h"
#include "ModalDriver.h"
#include "PerZoemUnit.h"
#include "Posting.h"
#include "ProgramFolder.h"
#include "YearContext.h"

namespace fs = std::filesystem;
using namespace vt::bench;
using vt::Money;

namespace {

constexpr int kPostingLines = 10000;
constexpr int kReferenceGroups = 2000;
constexpr int kSaveLines = 1000;
constexpr int kSaves = 25;
constexpr int kCodes = 20;
const char* kCashBook = "900/001";

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

using Sqlite = SqliteFile;

// ---------------------------------------------------------------------------------------- the batches

std::vector<std::string> chartAccounts(Sqlite& db, bool debtorsAndCreditors) {
    std::vector<std::string> out;
    sqlite3_stmt* st = db.prepare("SELECT GBRek FROM Kodelys ORDER BY GBRek");
    while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string a = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        if (a.size() != 7 || a.substr(4) == "000" || a.rfind("900", 0) == 0) continue;
        if (vt::capture::isDebtorOrCreditor(a) == debtorsAndCreditors) out.push_back(a);
    }
    sqlite3_reset(st);
    return out;
}

std::string threeDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03d", n);
    return buf;
}

// The reference of a group as one of its lines has it typed: upper, lower or mixed case.
std::string typedReference(int group, int variant) {
    std::string r = "Pmt" + std::to_string(10000 + group);
    if (variant == 0)
        std::transform(r.begin(), r.end(), r.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    else if (variant == 1)
        std::transform(r.begin(), r.end(), r.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    return r;
}

// A copy of the generated year under payment basis, with cash-flow and cost codes, and `lines` payment
// lines on the first cash book.
void prepareYear(const fs::path& generated, const fs::path& file, int lines, int groups) {
    fs::copy_file(generated, file, fs::copy_options::overwrite_existing);
    Sqlite db(file);
    db.exec("BEGIN");
    for (int i = 1; i <= kCodes; ++i) {
        db.exec("INSERT INTO KVRek (KVRek, Rekening) VALUES ('110/" + threeDigits(i) + "', 'Cash flow " +
                std::to_string(i) + "')");
        db.exec("INSERT INTO CostRek (Kode, Beskrywing) VALUES ('C" + threeDigits(i) + "', 'Cost centre " +
                std::to_string(i) + "')");
    }
    const std::vector<std::string> others = chartAccounts(db, false);
    const std::vector<std::string> subledger = chartAccounts(db, true);
    if (others.empty() || subledger.empty()) fail("the generated chart has no accounts to pay");
    sqlite3_stmt* ins = db.prepare(
        "INSERT INTO Bondel (GBRek, RekNo, KVRek, KosteKode, Periode, Datum, Verw, Faktuur, Besonderhede, BTW, "
        "Inklusief, Recon, Tipe) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
    for (int i = 0; i < lines; ++i) {
        const int period = 1 + i % 12;
        const int month = 2 + period;  // period 1 is March
        const auto date = vt::Date::fromYmd(2024 + (month > 12 ? 1 : 0), (month - 1) % 12 + 1, 1 + i % 28);
        const std::string& account = i % 5 == 0 ? subledger[static_cast<size_t>(i / 5) % subledger.size()]
                                                : others[static_cast<size_t>(i * 7) % others.size()];
        const bool coded = (i / 2) % 2 == 0;
        const int group = static_cast<int>((static_cast<int64_t>(i) * 7919) % groups);
        const Money amount = Money::fromUnits((1000 + (static_cast<int64_t>(i) * 73331) % 5000000) * 100);
        bindText(ins, 1, kCashBook);
        bindText(ins, 2, account);
        if (coded) {
            bindText(ins, 3, "110/" + threeDigits(1 + i % kCodes));
            bindText(ins, 4, "C" + threeDigits(1 + (i / 3) % kCodes));
        }
        sqlite3_bind_int(ins, 5, period);
        bindText(ins, 6, date->toIso());
        bindText(ins, 7, typedReference(group, (i / groups) % 3));
        bindText(ins, 8, "INV" + std::to_string(i));
        bindText(ins, 9, "Payment " + std::to_string(i));
        sqlite3_bind_int(ins, 10, i % 2);
        sqlite3_bind_double(ins, 11, amount.toDouble());
        sqlite3_bind_int(ins, 12, i % 10 == 0 ? 1 : 0);
        db.step(ins);
    }
    db.exec("COMMIT");
    std::ofstream(file.parent_path() / "FAKTUUR.INI") << "[OPSTELLING]\nTIPE=0\n";
}

// ------------------------------------------------------------------------------------- the reference

struct Precomputed {
    std::vector<vt::capture::Leg> legs;
    std::vector<vt::capture::CashFlowRecord> cashFlow;
    std::vector<vt::capture::CostRecord> cost;
    std::vector<int64_t> removed;
};

// What the posting of the first cash book's payments writes, worked out with the posting rules.
Precomputed precompute(const fs::path& file) {
    namespace c = vt::capture;
    vt::Connection db("precompute");
    db.open(file.string());
    const c::CodeTables codes = c::CodeTables::read(db);
    const std::vector<c::BatchLine> lines = c::readBatchLines(db, kCashBook, c::BatchPage::Payments);
    db.close();
    Precomputed p;
    for (const c::BatchLine& l : lines) {
        c::LinePosting lp = c::postingOfLine(c::capturedLineOf(l, kCashBook, c::BatchPage::Payments), codes,
                                             c::VatBasis::Payment);
        for (c::Leg& leg : lp.legs) p.legs.push_back(std::move(leg));
        if (lp.cashFlow) p.cashFlow.push_back(*lp.cashFlow);
        if (lp.cost) p.cost.push_back(*lp.cost);
    }
    for (const c::ReferenceGroup& g : c::referenceGroups(lines)) {
        for (size_t i : g.lines) p.removed.push_back(lines[i].nr);
        p.legs.push_back(c::contraLeg(g, lines, kCashBook, c::BatchPage::Payments));
    }
    return p;
}

// SQLite writing the precomputed rows in one transaction; the statements are prepared inside the timing,
// as a posting prepares its own.
double referencePosting(const fs::path& file, const Precomputed& p) {
    Sqlite db(file);
    return seconds([&] {
        db.exec("BEGIN IMMEDIATE");
        sqlite3_stmt* leg = db.prepare(
            "INSERT INTO Transaksies (GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, Hoev, Debiet, "
            "Krediet, ReconBTW, FaktuurLocation) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_stmt* kv = db.prepare("INSERT INTO KvDetail (Datum, KvRek, Bedrag, Beskrywing, Verw, Faktuur) VALUES (?, ?, ?, ?, ?, ?)");
        sqlite3_stmt* cost = db.prepare(kCostInsert);
        sqlite3_stmt* del = db.prepare("DELETE FROM Bondel WHERE Nr = ?");
        for (const auto& l : p.legs) {
            bindLeg(leg, l);
            bindOpt(leg, 11, l.document);
            db.step(leg);
        }
        for (const auto& r : p.cashFlow) {
            bindOpt(kv, 1, r.date);
            bindOpt(kv, 2, r.code);
            bindOpt(kv, 3, r.amount);
            bindOpt(kv, 4, r.description);
            bindOpt(kv, 5, r.reference);
            bindOpt(kv, 6, r.invoice);
            db.step(kv);
        }
        for (const auto& r : p.cost) {
            bindCost(cost, r);
            db.step(cost);
        }
        for (int64_t nr : p.removed) {
            sqlite3_bind_int64(del, 1, nr);
            db.step(del);
        }
        db.exec("COMMIT");
    });
}

// ---------------------------------------------------------------------------------------- the window

// The long-lived windows the capture windows use, and the year open as the shell leaves it.
void openYear(const fs::path& programDir, const std::string& yearName) {
    openCaptureYear(programDir, yearName, programDir);
}

void closeYear() { closeCaptureYear(); }

// The window created and shown on the open year, as the transactions menu opens it; its time in ms.
double openWindow() { return vt::bench::openWindow(BondelForm); }

void closeWindow() { vt::bench::closeWindow(BondelForm); }

// A program folder holding the template database and one year, a copy of `prepared`.
fs::path programFolder(const std::string& name, const std::string& yearName, const fs::path& prepared) {
    const fs::path dir = programFolderWith(name, yearName, prepared);
    fs::copy_file(prepared.parent_path() / "FAKTUUR.INI", dir / yearName / "FAKTUUR.INI");
    settle(dir / yearName / "VelkorTellixDataFile.db");
    return dir;
}

fs::path preparedYear(const char* kind, int legs, int lines) {
    const fs::path dir = benchDir() / ("posting-" + std::string(kind) + "-r" + std::to_string(kGeneratorRevision) +
                                       "-" + std::to_string(legs));
    const fs::path file = dir / "VelkorTellixDataFile.db";
    if (!fs::exists(file) || !fs::exists(dir / "FAKTUUR.INI")) {
        fs::create_directories(dir);
        prepareYear(generatedYear("window", legs, 750), file, lines, std::min(kReferenceGroups, lines / 5));
    }
    return file;
}

void postingRun(int legs, Figures& f) {
    const fs::path prepared = preparedYear("batch", legs, kPostingLines);

    const fs::path refCopy = workingCopy(prepared, "posting-reference.db");
    settle(refCopy);
    const Precomputed p = precompute(refCopy);
    f.add("reference", referencePosting(refCopy, p) * 1e3);
    {
        Sqlite check(refCopy);
        if (check.count("SELECT COUNT(*) FROM Bondel") != 0) fail("the reference left batch lines");
    }
    fs::remove(refCopy);

    const std::string yearName = "Post" + std::to_string(legs);
    const fs::path dir = programFolder("posting-program", yearName, prepared);
    openYear(dir, yearName);
    f.add("open_batch", openWindow());
    if (BondelForm->BetTable.recordCount() != kPostingLines) fail("the payments page does not show the batch");
    vt::test::ModalDriver driver(20 * 60 * 1000);
    driver.expect({"Post payments to General Ledger ?", vt::mrYes});
    driver.expect({"Done", vt::mrOk});
    f.add("post", seconds([] { BondelForm->SpeedButton1->click(); }) * 1e3);
    if (driver.pending() != 0 || !driver.unexpected().isEmpty())
        fail("the posting's messages were not as expected: " + driver.unexpected().join(" | ").toStdString());
    closeWindow();
    closeYear();

    Sqlite check(dir / yearName / "VelkorTellixDataFile.db");
    if (check.count("SELECT COUNT(*) FROM Bondel") != 0) fail("the posting left batch lines");
    if (check.count("SELECT COUNT(*) FROM Transaksies") != legs + static_cast<int64_t>(p.legs.size()))
        fail("the posting wrote another number of legs than the reference");
    if (check.count("SELECT COUNT(*) FROM KvDetail") != static_cast<int64_t>(p.cashFlow.size()) ||
        check.count("SELECT COUNT(*) FROM CostDetail") != static_cast<int64_t>(p.cost.size()))
        fail("the posting wrote another number of side records than the reference");
    f.add("legs_written", static_cast<double>(p.legs.size()));
    f.add("side_records", static_cast<double>(p.cashFlow.size() + p.cost.size()));
}

void saveRun(int legs, Figures& f) {
    const fs::path prepared = preparedYear("save", legs, kSaveLines);
    const std::string yearName = "Save" + std::to_string(legs);
    const fs::path dir = programFolder("posting-save-program", yearName, prepared);
    const fs::path file = dir / yearName / "VelkorTellixDataFile.db";

    openYear(dir, yearName);
    f.add("open", openWindow());
    vt::Dataset& t = BondelForm->BetTable;
    if (t.recordCount() != kSaveLines) fail("the payments page does not show the batch");
    std::vector<double> saves;
    for (int k = 0; k < kSaves; ++k) {
        t.setRecNo(1 + (k * 37) % kSaveLines);
        const bool mark = !t.field("Recon").asBoolean();
        const Money amount = t.field("Inklusief").asMoney() + Money::fromUnits(100);
        saves.push_back(seconds([&] {
            t.edit();
            t.field("Recon").setBoolean(mark);
            t.field("Inklusief").setMoney(amount);
            if (!t.post()) fail("the line was not saved");
        }) * 1e3);
    }
    f.addAll("save", saves);
    // The same saves with the mark left alone: the group has nothing to take over.
    std::vector<double> amountOnly;
    for (int k = 0; k < kSaves; ++k) {
        t.setRecNo(1 + (k * 37) % kSaveLines);
        const Money amount = t.field("Inklusief").asMoney() + Money::fromUnits(100);
        amountOnly.push_back(seconds([&] {
            t.edit();
            t.field("Inklusief").setMoney(amount);
            if (!t.post()) fail("the line was not saved");
        }) * 1e3);
    }
    f.addAll("save_amount", amountOnly);
    closeWindow();
    closeYear();

    Sqlite db(file);
    sqlite3_stmt* upd = db.prepare("UPDATE Bondel SET Inklusief = Inklusief + 0.01, Recon = 1 - Recon WHERE Nr = ?");
    std::vector<int64_t> nrs;
    {
        sqlite3_stmt* st = db.prepare("SELECT Nr FROM Bondel ORDER BY Nr");
        while (sqlite3_step(st) == SQLITE_ROW) nrs.push_back(sqlite3_column_int64(st, 0));
        sqlite3_reset(st);
    }
    std::vector<double> updates;
    for (int k = 0; k < kSaves; ++k) {
        sqlite3_bind_int64(upd, 1, nrs[static_cast<size_t>((k * 37) % nrs.size())]);
        updates.push_back(seconds([&] { db.step(upd); }) * 1e3);
    }
    f.addAll("update", updates);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<int> sizes = benchSizes(argc, argv, {10000, 100000, 1000000});
    const int runs = benchRuns(3);

    std::map<int, Figures> figures;
    for (int legs : sizes) {
        Figures& f = figures[legs];
        for (int i = 0; i < runs; ++i) {
            postingRun(legs, f);
            saveRun(legs, f);
        }
        const double post = f.med("post"), ref = f.med("reference");
        std::printf("\n%d legs, 750 accounts, median of %d run(s)\n", legs, runs);
        std::printf("  posting %d payment lines (%.0f legs, %.0f side records)\n", kPostingLines, f.med("legs_written"),
                    f.med("side_records"));
        std::printf("    %-40s %9.1f ms   SQLite, same rows, one transaction %9.1f ms   ratio %5.2f (budget 2.0)\n",
                    "SpeedButton1Click", post, ref, ref > 0 ? post / ref : 0.0);
        std::printf("    %-40s %9.1f ms\n", "opening the window on the batch", f.med("open_batch"));
        const double save = f.med("save"), update = f.med("update");
        std::printf("  a %d-line batch, median of %d saves per run\n", kSaveLines, kSaves);
        std::printf("    %-40s %9.2f ms   SQLite one-row UPDATE, own commit     %9.2f ms   ratio %5.2f (budget 3.0)\n",
                    "saving one line", save, update, update > 0 ? save / update : 0.0);
        std::printf("    %-40s %9.2f ms   ratio %5.2f\n", "  the same with the mark left alone", f.med("save_amount"),
                    update > 0 ? f.med("save_amount") / update : 0.0);
        std::printf("    %-40s %9.1f ms\n", "opening the window", f.med("open"));
        std::fflush(stdout);
    }

    if (figures.count(10000) && figures.size() > 1) {
        const Figures& small = figures.at(10000);
        std::printf("\nagainst the 10k-leg year (budget: within 20 %%)\n");
        for (const auto& [legs, f] : figures) {
            if (legs == 10000) continue;
            std::printf("  %7d legs: posting %5.2f x the time at 10k, opening the window %5.2f x\n", legs,
                        f.med("post") / small.med("post"), f.med("open") / small.med("open"));
        }
    }
    return 0;
}
