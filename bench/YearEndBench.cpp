// The year-end close on a generated year of 100k legs (about 1,000 accounts, 20k detail rows), driven offscreen
// through the dialog from "DO YEAR END" to the new year's rename with every question answered at once, beside
// two references in the same run: copying that year's database file, and one unfiltered recalculation of it.
// Each step of the close is timed from the end of the step before it (the first from the OK press; the
// questions' answers fall in the first two steps). Prints figures; nothing here asserts a time.
//
//   vt_yearend_bench      (VT_BENCH_RUNS repeats, default 3)
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "Connection.h"
#include "Date.h"
#include "DataUnit.h"
#include "FileCopy.h"
#include "LedgerEngine.h"
#include "ModalDriver.h"
#include "ProgramFolder.h"
#include "UnitJaarafsluit.h"
#include "YearContext.h"
#include "YearGenerator.h"

namespace fs = std::filesystem;
using namespace vt::bench;
using vt::ledger::YearEndStep;

namespace {

constexpr int kLegs = 100000, kAccounts = 1000, kDetails = 20000;
const char* const kYear = "Books2024";
const char* const kNewYear = "Books2025";

// std::exit skips the destructors of run()'s locals and the cleanup at its end, so a failed run
// leaves its program folder in place until the next freshProgramFolder().
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "vt_yearend_bench: %s\n", what.c_str());
    std::exit(1);
}

// The revision, leg count and detail count go into the file name, so years generated with
// different values of these get separate files.
fs::path closeYear() {
    vt::YearSpec spec;
    spec.legs = kLegs;
    spec.accounts = kAccounts;
    spec.detailRows = kDetails;
    return keptYear("yearend-r" + std::to_string(kGeneratorRevision) + "-" + std::to_string(kLegs) + "-" +
                        std::to_string(kDetails) + ".db",
                    spec);
}

// The old folder has to go first: a finished close leaves a kNewYear folder in it, and
// fs::copy_file without options throws when its target exists.
fs::path freshProgramFolder(const fs::path& year) {
    const fs::path dir = benchDir() / "yearend-program";
    fs::remove_all(dir);
    fs::create_directories(dir / kYear);
    for (const char* f : {"VelkorTellixDataFile.db", "Empty.db"}) fs::copy_file(fs::path(VT_PROGRAM_DIR) / f, dir / f);
    fs::copy_file(year, dir / kYear / "VelkorTellixDataFile.db");
    return dir;
}

// The labels are also the keys under which run() adds its figures and main() reads them. run()
// compares the number of reported steps with this table's size, so a step added to the close needs
// a row here.
const std::vector<std::pair<YearEndStep, const char*>> kSteps = {
    {YearEndStep::Recalculated, "first recalculation (open year)"},
    {YearEndStep::Copied, "copy of the database"},
    {YearEndStep::Settings, "FAKTUUR.INI"},
    {YearEndStep::CarriedForward, "recalculate, carry forward, recalculate"},
    {YearEndStep::Periods, "periods"},
    {YearEndStep::ScratchFilled, "renumbering: into the scratch ledger"},
    {YearEndStep::Renumbered, "renumbering: back, detail rows following"},
    {YearEndStep::Closed, "commit, connections closed, scratch removed"},
    {YearEndStep::Renamed, "rename"},
};

void run(const fs::path& year, Figures& f) {
    const fs::path dir = freshProgramFolder(year);
    const fs::path db = dir / kYear / "VelkorTellixDataFile.db";

    // The references, on copies of the same file.
    const fs::path copy = benchDir() / "yearend-copy.db";
    fs::remove(copy);
    f.add("copyDataFile", seconds([&] { vt::copyDataFile(db, copy); }));
    {
        vt::Connection c;
        c.open(copy.string());
        f.add("recalculate", seconds([&] { vt::ledger::recalculate(c, {}); }));
    }
    // The carry-forward phase's three engine runs alone, on another copy, as the close runs them.
    fs::remove(copy);
    // A new copy, because the recalculation above stored its results in the first one.
    vt::copyDataFile(db, copy);
    {
        vt::Connection c;
        c.open(copy.string());
        // A negative cache_size is in KiB, so this gives the connection a 64 MiB page cache.
        c.execute("PRAGMA cache_size=-65536");
        // One transaction spans the three engine runs, which lets the commit be timed as a figure
        // of its own.
        vt::Transaction tx(c);
        f.add("engine: recalculate", seconds([&] { vt::ledger::recalculate(c, {}); }));
        f.add("engine: carryForward", seconds([&] { vt::ledger::carryForward(c, kYear, vt::Date::today()); }));
        f.add("engine: recalculate again", seconds([&] { vt::ledger::recalculate(c, {}); }));
        f.add("engine: commit", seconds([&] { tx.commit(); }));
    }
    fs::remove(copy);

    vt::setProgramFolder(dir);
    vt::setWorkingFolder(dir / kYear);
    vt::setProgramContext("Velkor Tellix", true);
    FormData = new TFormData();
    FormJaarafsluit = new TFormJaarafsluit();
    FormData->ConnectionYear.open(db.string());
    vt::setOpenYear(kYear, dir / kYear);

    using Clock = std::chrono::steady_clock;
    Clock::time_point last;
    std::vector<std::pair<YearEndStep, double>> stamps;
    // Each stamp is the time since the previous one: with OK at 0 s and steps ending at 2.0 s and
    // 2.5 s, the stamps are 2.0 and 0.5. The lambda holds references to this function's locals, so
    // the form has to be deleted before run() returns.
    FormJaarafsluit->stepDone = [&](YearEndStep s) {
        const Clock::time_point now = Clock::now();
        stamps.emplace_back(s, std::chrono::duration<double>(now - last).count());
        last = now;
    };
    bool done = false;
    {
        vt::test::ModalDriver driver(600000);
        // The answers are queued before the dialog runs, since the boxes come up while the OK
        // click is still being handled.
        for (const char* q : {"Do Year End ?", "This process accepts", "FINAL WARNING"}) driver.expect({q, vt::mrYes});
        driver.expect({"Year End completed", vt::mrOk});
        driver.expect({"Further transactions", vt::mrOk});
        vt::test::runModal(*FormJaarafsluit, [&] {
            vt::test::typeInto(FormJaarafsluit->Edit1, kNewYear);
            // Set right before the click, so typing the new name is not counted in the first step.
            last = Clock::now();
            vt::test::click(FormJaarafsluit->OKButton);
            done = fs::is_directory(dir / kNewYear);
        });
        // Checked before the completion test, so that a stray box is reported by its text and not
        // just as an incomplete close.
        if (!driver.unexpected().isEmpty()) fail("unexpected box: " + driver.unexpected().join(" / ").toStdString());
    }
    if (!done || stamps.size() != kSteps.size()) fail("the close did not complete");
    double total = 0;
    for (const auto& [step, s] : stamps) {
        for (const auto& [known, name] : kSteps)
            if (known == step) f.add(name, s);
        // The stamps adjoin, so their sum is the time from OK to the end of the last reported
        // step.
        total += s;
    }
    f.add("close", total);

    vt::clearOpenYear();
    FormData->ConnectionYear.close();
    delete FormJaarafsluit;
    FormJaarafsluit = nullptr;
    delete FormData;
    FormData = nullptr;
    vt::clearProgramContext();
    // Moves the working folder out of the program folder, which the next run deletes.
    vt::setWorkingFolder(benchDir());
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when QApplication is constructed, so this has to come first. It
    // replaces any value already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = benchRuns(3);
    const fs::path year = closeYear();
    Figures f;
    for (int r = 0; r < runs; ++r) run(year, f);
    std::printf("%d legs, %d accounts, %d detail rows; medians of %d runs\n", kLegs, kAccounts, kDetails, runs);
    for (const auto& [step, name] : kSteps) std::printf("  %-44s %9.1f ms\n", name, f.med(name) * 1000);
    // A sum of two medians, in seconds like every stored figure. With a copy of 0.1 s, a
    // recalculation of 0.4 s and a close of 3.0 s, the ratio printed below is 6.00.
    const double ref = f.med("copyDataFile") + f.med("recalculate");
    std::printf("%-46s %9.1f ms\n", "the close, OK to rename", f.med("close") * 1000);
    std::printf("%-46s %9.1f ms  (copyDataFile %.1f ms + recalculate %.1f ms)\n", "reference", ref * 1000,
                f.med("copyDataFile") * 1000, f.med("recalculate") * 1000);
    std::printf("ratio %.2f (budget <= 10)\n", f.med("close") / ref);
    std::printf("the carry-forward phase's engine runs alone, on a copy:\n");
    for (const char* name : {"engine: recalculate", "engine: carryForward", "engine: recalculate again", "engine: commit"})
        std::printf("  %-44s %9.1f ms\n", name, f.med(name) * 1000);
    return 0;
}
