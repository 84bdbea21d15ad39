// Pictures of the bank batch window's import, bank file and import rules pages and of a recurring copy, for
// a person to look at; kept only when VT_SCREENSHOT_DIR names a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <fstream>

#include "BondelWindowFixture.h"
#include "CaptureWindowFixture.h"
#include "HerBondelF.h"
#include "ModalDriver.h"

using namespace vt;
using namespace vt::test;

// Each picture shows the state left by the steps before it, so the order matters: the payments
// page is taken after the import has filled it, and the recurring copy comes last because it adds
// to that same page.
TEST_F(BondelWindowTest, StatementImportPictures) {
    const std::optional<std::filesystem::path> folder = pictureFolder();
    // The skip macro returns from the test body, so the folder is dereferenced below only when one
    // is set.
    if (!folder) GTEST_SKIP() << "set VT_SCREENSHOT_DIR to keep the pictures";
    const std::filesystem::path out = *folder;

    // The rules must be stored before the import runs. SALARY asks for three batch lines, so the
    // payments picture shows one split entry beside the single ones.
    exec("INSERT INTO rules2018 (Beskrywing, Rekno, ExtraReels) VALUES ('SALARY', '400/010', 3), ('BANK', '400/003', 1), "
         "('INTEREST', '300/001', 1), ('RENT', '400/008', 1)");
    storeLine("900/001", 2, "400/008", "RENT/1", "2500", 1, false, "2024-03-01", 1);
    storeLine("900/001", 2, "400/012", "TEL/1", "899", 1, false, "2024-03-01", 15);
    const std::filesystem::path file = tmp / "nedbank.csv";
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before the window reads it. Binary mode keeps the CRLF breaks as written.
    std::ofstream(file, std::ios::binary) << "05 Mei 24,SALARY ABC,-R 1 500.00,12000.00\r\n"
                                             "06 Mei 24,Oorgedra,100.00,12100.00\r\n"
                                             "07 Mei 24,INTEREST,\"R 12.50\",12112.50\r\n"
                                             "08 Mei 24,BANK FEE,-5.00,12107.50\r\n"
                                             "09 Mei 24,RENT MAY,-2500.00,9607.50\r\n";
    openWindow();
    w->resize(1280, 760);
    // Index 2 is March, so the May lines fall in period 3. With 17 as the start reference the
    // lines are numbered 17/1 to 17/4, since the Oorgedra line takes no number.
    w->ComboBox1->setCurrentIndex(2);
    w->Edit1->setText("17");
    {
        // The step is queued before the click because the click opens a modal dialog and does not
        // return until that dialog is closed.
        ModalDriver driver;
        driver.expectWindow({"OpenDialog2", [&](QWidget* d) {
                                 d->resize(760, 460);
                                 picture(d, out / "open-dialog.png");
                                 typeInto(d->findChild<QLineEdit*>("fileNameEdit"), QString::fromStdString(file.string()));
                                 static_cast<QDialog*>(d)->accept();
                             }});
        w->PageControl1->setCurrentWidget(w->TabSheet6);
        click(w->BitBtn3);
    }
    picture(w, out / "import-page.png");
    w->PageControl1->setCurrentWidget(w->TabSheet1);
    picture(w, out / "payments-after-import.png");
    w->PageControl1->setCurrentWidget(w->TabSheet7);
    picture(w, out / "import-rules-page.png");

    w->PageControl1->setCurrentWidget(w->TabSheet5);
    {
        ModalDriver driver;
        driver.expectWindow({"OpenDialog1", [&](QWidget* d) {
                                 typeInto(d->findChild<QLineEdit*>("fileNameEdit"), QString::fromStdString(file.string()));
                                 static_cast<QDialog*>(d)->accept();
                             }});
        click(w->BitBtn5);
    }
    click(w->BitBtn8);
    picture(w, out / "bank-file-page.png");

    {
        // The refusal of a file with a quoted amount cut at its thousands comma.
        std::ofstream(tmp / "bad.csv", std::ios::binary) << "05 Mei 24,A,1,\n06 Mei 24,B,\"R 1,500.00\",0\n";
        bool shown = false;
        QTimer answer;
        answer.setInterval(20);
        // One repeating timer answers both windows. The click blocks in the file dialog and then
        // in the message box, and each tick looks at which kind is active: it fills in the first
        // and pictures and dismisses the second.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* m = QApplication::activeModalWidget();
            if (auto* d = qobject_cast<QFileDialog*>(m)) {
                typeInto(d->findChild<QLineEdit*>("fileNameEdit"), QString::fromStdString((tmp / "bad.csv").string()));
                static_cast<QDialog*>(d)->accept();
            } else if (auto* box = qobject_cast<QMessageBox*>(m)) {
                picture(box, out / "refused-file.png");
                shown = true;
                box->buttons().front()->click();
            }
        });
        answer.start();
        w->PageControl1->setCurrentWidget(w->TabSheet6);
        click(w->BitBtn3);
        // Without this check a missing refusal would only show as a missing picture.
        EXPECT_TRUE(shown);
    }

    w->PageControl1->setCurrentWidget(w->TabSheet1);
    {
        ModalDriver driver;
        driver.expectWindow({"HerBondelForm", [&](QWidget* d) {
                                 auto* h = static_cast<THerBondelForm*>(d);
                                 h->PerList->setCurrentIndex(3);
                                 // The picture comes before the click on BitBtn1, so it shows the
                                 // form with the fourth PerList entry chosen.
                                 picture(h, out / "recurring-options.png");
                                 click(h->BitBtn1);
                             }});
        click(w->BitBtn1);
    }
    picture(w, out / "payments-after-recurring-copy.png");
}
