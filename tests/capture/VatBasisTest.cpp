// The year's VAT basis as every posting and the transactions menu read it.
#include <gtest/gtest.h>

#include <filesystem>

#include "PostingFixture.h"
#include "ProgramFolder.h"
#include "VatBasis.h"

namespace fs = std::filesystem;
using namespace vt;
using namespace vt::capture;
using namespace vt::test;

// Pins how a year's VAT basis is read from its settings file and what that choice does to a bank
// posting. The first test feeds readVatBasis one small file per case and expects Invoice unless
// the key reads as a plain zero in its own section. The second calls it without a folder, so the
// answer follows the current working folder. The last passes the basis into writeBankBatch and
// checks the ledger rows that come out.
TEST(VatBasisFile, TipeZeroIsPaymentBasisAndAnythingElseInvoiceBasis) {
    struct Case { const char* file; const char* text; VatBasis basis; };
    const Case cases[] = {
        {nullptr, nullptr, VatBasis::Invoice},  // no file at all
        {"FAKTUUR.INI", "", VatBasis::Invoice},
        {"FAKTUUR.INI", "[OPSTELLING]\nPREFIX=INV\n", VatBasis::Invoice},  // without the key
        {"FAKTUUR.INI", "[ANDER]\nTIPE=0\n", VatBasis::Invoice},            // the key in another section
        {"FAKTUUR.INI", "[OPSTELLING]\nTIPE=0\n", VatBasis::Payment},
        {"FAKTUUR.INI", "[OPSTELLING]\nTIPE= 0 \n", VatBasis::Payment},
        {"FAKTUUR.INI", "[OPSTELLING]\nTIPE=1\n", VatBasis::Invoice},
        {"FAKTUUR.INI", "[OPSTELLING]\nTIPE=2\n", VatBasis::Invoice},
        {"FAKTUUR.INI", "[OPSTELLING]\nTIPE=-1\n", VatBasis::Invoice},
        {"FAKTUUR.INI", "[OPSTELLING]\nTIPE=abc\n", VatBasis::Invoice},     // not a number
        {"FAKTUUR.INI", "[OPSTELLING]\nTIPE=0.0\n", VatBasis::Invoice},
        {"FAKTUUR.INI", "[OPSTELLING]\nTIPE=\n", VatBasis::Invoice},
        {"Faktuur.ini", "[OPSTELLING]\nTIPE=0\n", VatBasis::Payment},       // named in another case
        {"faktuur.INI", "[opstelling]\r\ntipe = 0\r\n", VatBasis::Payment},
        {"FAKTUUR.INI", "[OPSTELLING]\nTIPE=0\nTIPE=1\n", VatBasis::Payment},  // the first of two keys
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Each case starts from an empty folder; otherwise FAKTUUR.INI from an earlier case could
        // remain beside Faktuur.ini where file names are case-sensitive.
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
        if (c.file) writeFile(dir / c.file, c.text);
        // The first case has null for both pointers, so its text must not be appended to a string.
        const std::string what = c.file ? std::string(c.file) + ": " + c.text : "no file";
        EXPECT_EQ(readVatBasis(dir.path()), c.basis) << what;
    }
}

TEST(VatBasisFile, TheOpenYearIsReadThroughTheWorkingFolder) {
    TempDir dir;
    const fs::path payment = dir / "Payment", invoice = dir / "Invoice";
    writeFile(payment / "Faktuur.INI", "[OPSTELLING]\nTIPE=0\n");
    fs::create_directories(invoice);
    // The working folder outlives this test, so it is put back at the end; EXPECT rather than
    // ASSERT lets a failed check still reach that line.
    const fs::path before = workingFolder();
    setWorkingFolder(payment);
    EXPECT_EQ(readVatBasis(), VatBasis::Payment);
    setWorkingFolder(invoice);
    EXPECT_EQ(readVatBasis(), VatBasis::Invoice);
    setWorkingFolder(before);
}

// The basis decides the legs of the whole posting: read before the first leg, it holds for every line.
TEST(VatBasisFile, ThePostingTakesTheBasisReadFromTheYearFolder) {
    for (const char* tipe : {"0", "1"}) {
        PostingYear y;
        writeFile(y.folder / "FAKTUUR.INI", std::string("[OPSTELLING]\nTIPE=") + tipe + "\n");
        y.line(batchLine("700/015", "115"));
        y.line(batchLine("600/001", "230", 1, BatchPage::Payments));
        // The batch takes its lines from the database, so both must be stored before this.
        BankBatch batch{"900/001", BatchPage::Payments, readBatchLines(y.db, "900/001", BatchPage::Payments), {}};
        PostingSteps steps;
        steps.confirm = [] { return true; };
        // Runs inside runPosting and holds y and batch by reference; the basis is read once per
        // call, before any line is written.
        steps.write = [&](LedgerWriter& w, const CodeTables& codes) {
            writeBankBatch(w, codes, batch, readVatBasis(y.folder));
        };
        ASSERT_EQ(runPosting(y.db, steps), PostingOutcome::Posted);
        EXPECT_EQ(y.count("Transaksies WHERE GBRek = '801/000'"), *tipe == '0' ? 2 : 0) << tipe;
        // For the 115 line, payment basis debits the full 115 to 700/015, while invoice basis
        // debits 100 and leaves 801/000 without legs.
        EXPECT_EQ(y.rows("SELECT Debiet FROM Transaksies WHERE GBRek = '700/015'"),
                  std::vector<std::string>{*tipe == '0' ? "115" : "100"});
    }
}
