// Pictures of the journal and credit batch windows and of their prints, for a person to look at; kept
// only when VT_SCREENSHOT_DIR names a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QPushButton>

#include "CaptureWindowFixture.h"
#include "ModalDriver.h"
#include "PreviewWindow.h"

using namespace vt;
using namespace vt::test;
using capture::CreditBatchKind;

namespace {

// Exports the preview the command opens to `pdf` and pictures its first page as `png`.
void picturePrint(QPushButton* command, const std::filesystem::path& pdf, const std::filesystem::path& png) {
    // A result of 0 means the expected preview came up and was dealt with, so the PDF should exist
    // before pdftoppm reads it.
    EXPECT_EQ(exportPreview(command, pdf), 0);
    QProcess p;
    // With -singlefile pdftoppm adds no page number but does add the extension, so `png` is given
    // without one: "journal-print" becomes journal-print.png.
    p.start("pdftoppm", {"-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", QString::fromStdString(pdf.string()),
                         QString::fromStdString(png.string())});
    // This is false if pdftoppm could not start or is still running after 20 seconds.
    EXPECT_TRUE(p.waitForFinished(20000));
}

// The window at the size its pictures are kept at.
void pictureAtSize(QWidget* w, const std::filesystem::path& file) {
    w->resize(1280, 760);
    picture(w, file);
}

}  // namespace

// Only the PNG files go to the kept folder; the PDFs they are made from stay in the fixture's
// temporary folder.
TEST_F(CreditBatchWindowTest, CaptureWindowPictures) {
    const std::optional<std::filesystem::path> folder = pictureFolder();
    if (!folder) GTEST_SKIP() << "set VT_SCREENSHOT_DIR to keep the pictures";
    const std::filesystem::path out = *folder;

    // Both entries balance: J1 has 115 against 100 + 15, and J2 has 2500 against 2500.
    storeRow({"600/001", "115", "", "", "", "Sale to Customer A", "1", "2024-03-05", "J1", "INV1001"});
    storeRow({"100/001", "", "100", "", "", "Sales of goods", "1", "2024-03-05", "J1", "INV1001"});
    storeRow({"800/000", "", "15", "1", "115", "VAT on INV1001", "1", "2024-03-05", "J1", "INV1001"});
    storeRow({"400/008", "2500", "", "", "", "Rent for March", "1", "2024-03-31", "J2", ""});
    storeRow({"900/001", "", "2500", "", "", "Rent for March", "1", "2024-03-31", "J2", ""});
    openJournal();
    pictureAtSize(j, out / "journal.png");
    picturePrint(j->SpeedButton2, tmp.path() / "journal.pdf", out / "journal-print");
    closeJournal();

    // Written before either batch window is built, and after the journal pictures are done.
    writeFile(year / "COST.INI", "[COSTING]\nGEBRUIK=1\n");
    for (CreditBatchKind kind : {CreditBatchKind::Sales, CreditBatchKind::Purchases}) {
        const bool sales = kind == CreditBatchKind::Sales;
        storeLine(kind, {sales ? "600/001" : "700/001", sales ? "100/001" : "200/001", "1150", "1", "Goods delivered",
                         "INV2001", "1", "2024-03-02", true, "C01"});
        // The last two fields are left out here and take their defaults; only the first line gives
        // a cost code.
        storeLine(kind, {sales ? "600/002" : "700/002", sales ? "100/002" : "400/011", "230", "1", "Services",
                         "INV2002", "1", "2024-03-09"});
        // The April date goes with period 2, while the March lines are in period 1.
        storeLine(kind, {sales ? "600/003" : "700/003", sales ? "100/001" : "200/002", "80", "0", "Zero rated",
                         "INV2003", "2", "2024-04-01"});
        openBatch(kind);
        const std::string name = sales ? "credit-sales" : "credit-purchases";
        pictureAtSize(b, out / (name + ".png"));
        picturePrint(b->SpeedButton2, tmp.path() / (name + ".pdf"), out / (name + "-print"));
        closeBatch();
    }
}
