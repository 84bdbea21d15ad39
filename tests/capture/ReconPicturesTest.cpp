// Pictures of the reconciliation window, its mark window, the printed statement and the interest levy
// window, for a person to look at; kept only when VT_SCREENSHOT_DIR names a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QProcess>
#include <QPushButton>

#include "BondelWindowFixture.h"
#include "CaptureWindowFixture.h"
#include "DataUnit.h"
#include "ModalDriver.h"
#include "PreviewWindow.h"
#include "ReconF.h"
#include "RenteF.h"
#include "recontransf.h"

using namespace vt;
using namespace vt::test;

// Skips itself when pictureFolder() gives no folder. Otherwise one set of legs is carried through
// the reconciliation window, the mark window, the preview and the PDF, so every reconciliation
// picture shows the same account.
TEST_F(BondelWindowTest, ReconciliationPictures) {
    const std::optional<std::filesystem::path> folder = pictureFolder();
    if (!folder) GTEST_SKIP() << "set VT_SCREENSHOT_DIR to keep the pictures";
    const std::filesystem::path out = *folder;

    // Two legs carry the mark 1 and three are outstanding. With the bank balance of 2550 typed
    // below, the reconciled balance is 2550 + 200 - 185.50 = 2564.50, the computer balance is
    // 2514.50 and the difference is 50.00.
    exec("INSERT INTO Transaksies (GBRek, Periode, Datum, BetaalVerw, Faktuur, Besonderhede, Debiet, Krediet, ReconBTW) "
         "VALUES ('900/001', 1, '2024-03-02', 'DEP-001', 'INV1001', 'Deposit Customer A', 5000, NULL, '1'), "
         "('900/001', 1, '2024-03-04', 'DEP-002', 'INV1002', 'Deposit Customer B', 200, NULL, NULL), "
         "('900/001', 1, '2024-03-05', 'CHQ-101', '', 'Rent for March', NULL, 2500, '1'), "
         "('900/001', 1, '2024-03-06', 'CHQ-102', 'S-88', 'Stationery', NULL, 150, NULL), "
         "('900/001', 1, '2024-03-28', 'DEB-ORDER', '', 'Bank charges', NULL, 35.5, NULL)");
    auto* r = new TReconForm();
    r->DatePicker->setDate(QDate(2024, 3, 31));
    r->resize(640, 460);
    r->show();
    typeInto(r->DBEdit1, "2550");
    r->DBEdit1Exit();
    click(r->CalcButton);
    picture(r, out / "reconciliation.png");

    runModal(*r, [&] {
        click(r->ReconButton);
        ASSERT_NE(ReconTransForm, nullptr);
        ReconTransForm->resize(900, 600);
        picture(ReconTransForm, out / "mark-window.png");
        picture(r, out / "reconciliation-while-marking.png");
        {
            ModalDriver driver;
            driver.expect({"Reconcile transactions?", mrYes});
            click(ReconTransForm->SpeedButton1);
        }
        picture(ReconTransForm, out / "mark-window-date-panel.png");
        // SpeedButton4 puts the date panel away without marking, so the statement printed later
        // still lists the three outstanding legs.
        click(ReconTransForm->SpeedButton4);
        // The mark window has to go first, because EditButton, which ends the modal run below, is
        // disabled while it is up.
        click(ReconTransForm->VerlaatButton);

        const std::filesystem::path pdf = tmp.path() / "recon.pdf";
        ModalDriver driver;
        driver.expectWindow({"PreviewForm", [&](QWidget* w) {
                                 auto* preview = static_cast<report::PreviewWindow*>(w);
                                 preview->resize(900, 700);
                                 picture(preview, out / "statement-preview.png");
                                 // The file name must be set before the export, and the preview is
                                 // closed last so that the run can go on to the conversion.
                                 preview->setExportFileName(QString::fromStdString(pdf.string()));
                                 preview->ExportPdfClick();
                                 preview->CloseClick();
                             }});
        click(r->SpeedButton3);
        QProcess p;
        // Only page 1 is converted, and -singlefile keeps the page number out of the name, giving
        // statement.png. waitForFinished also returns false when pdftoppm cannot be started, so a
        // machine without it fails here.
        p.start("pdftoppm", {"-png", "-r", "70", "-f", "1", "-l", "1", "-singlefile", QString::fromStdString(pdf.string()),
                             QString::fromStdString((out / "statement").string())});
        EXPECT_TRUE(p.waitForFinished(20000));
        click(r->EditButton);
    });
    delete r;

    exec("UPDATE Firma SET RenteRek = '100/002', RentePer = 24");
    auto* levy = new TRenteForm();
    levy->show();
    picture(levy, out / "interest-levy.png");
    delete levy;
}
