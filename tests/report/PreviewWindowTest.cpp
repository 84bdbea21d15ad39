// The print preview, driven through its named components in its modal run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include "ModalDriver.h"
#include "PreviewWindow.h"
#include "ReportFixture.h"

using namespace vt;
using namespace vt::report;
using vt::test::click;
using vt::test::findChildByName;

namespace {

// Each test gets a fresh preview of a report on 120 accounts, which comes to three pages; the page
// counts expected below depend on that number.
class Preview : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<vt::test::CodeListDb>(vt::test::CodeListDb::numberedAccounts(120));
        report = vt::test::codeListReport(*db);
        window = std::make_unique<PreviewWindow>(report->prepare());
    }

    QString pageLabel() const {
        // A missing label yields a telling text instead of a null access, so the comparison fails
        // with a readable message.
        auto* l = qobject_cast<QLabel*>(findChildByName(window.get(), "PageLabel"));
        return l ? l->text() : QString("(no PageLabel)");
    }
    QWidget* button(const char* name) const {
        QWidget* w = findChildByName(window.get(), name);
        // Records a failure but does not stop the test; the widget found is returned even if it is
        // of another kind or null.
        EXPECT_NE(qobject_cast<QToolButton*>(w), nullptr) << name;
        return w;
    }

    // Members are destroyed in reverse order, so the window goes first and the database last,
    // after everything built from it.
    std::unique_ptr<vt::test::CodeListDb> db;
    std::unique_ptr<Report> report;
    std::unique_ptr<PreviewWindow> window;
};

TEST_F(Preview, IsTheNamedModalWindowOfTheReport) {
    EXPECT_EQ(window->objectName(), "PreviewForm");
    EXPECT_EQ(window->windowTitle(), "Account Code List");
    for (const char* name : {"ZoomIn", "ZoomOut", "FitWidth", "FitPage", "FirstPage", "PriorPage", "NextPage",
                             "LastPage", "Print", "ExportPdf", "Close"}) {
        auto* b = qobject_cast<QToolButton*>(button(name));
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->icon().isNull()) << name;
        EXPECT_FALSE(b->toolTip().isEmpty()) << name;
    }
    bool wasModal = false;
    const int result = vt::test::runModal(*window, [&] {
        // Modality can be seen only while the window runs, so it is noted inside the callback and
        // checked afterwards. The click on Close is what ends the modal run.
        wasModal = window->isVisible() && QApplication::activeModalWidget() == window.get();
        click(button("Close"));
    });
    EXPECT_TRUE(wasModal);
    EXPECT_EQ(result, mrCancel);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(Preview, NavigatesThePages) {
    vt::test::runModal(*window, [&] {
        // The label counts pages from 1, currentPage() from 0: "Page 2 of 3" goes with index 1. At
        // either end the two buttons that lead further that way are disabled.
        EXPECT_EQ(pageLabel(), "Page 1 of 3");
        EXPECT_FALSE(button("FirstPage")->isEnabled());
        EXPECT_FALSE(button("PriorPage")->isEnabled());
        click(button("NextPage"));
        EXPECT_EQ(pageLabel(), "Page 2 of 3");
        EXPECT_EQ(window->currentPage(), 1);
        click(button("LastPage"));
        EXPECT_EQ(pageLabel(), "Page 3 of 3");
        EXPECT_FALSE(button("NextPage")->isEnabled());
        EXPECT_FALSE(button("LastPage")->isEnabled());
        click(button("PriorPage"));
        EXPECT_EQ(pageLabel(), "Page 2 of 3");
        click(button("FirstPage"));
        EXPECT_EQ(pageLabel(), "Page 1 of 3");
        click(button("Close"));
    });
}

TEST_F(Preview, ZoomsInStepsAndFitsThePage) {
    vt::test::runModal(*window, [&] {
        auto* area = qobject_cast<QScrollArea*>(findChildByName(window.get(), "PageArea"));
        ASSERT_NE(area, nullptr);
        QWidget* view = area->widget();
        auto* zoomLabel = qobject_cast<QLabel*>(findChildByName(window.get(), "ZoomLabel"));
        ASSERT_NE(zoomLabel, nullptr);

        // Fitting the width is the mode the preview opens in, before any button is pressed.
        EXPECT_EQ(window->zoomMode(), PreviewWindow::ZoomMode::FitWidth);
        // Fit width: the page and its desk fill the viewport's width, nothing to scroll sideways.
        EXPECT_LE(view->width(), area->viewport()->width());
        EXPECT_GT(view->width(), area->viewport()->width() * 0.8);

        click(button("FitPage"));
        // One pixel of slack allows for rounding the scaled page to whole pixels.
        EXPECT_LE(view->height(), area->viewport()->height() + 1);
        const double whole = window->zoom();

        click(button("ZoomIn"));
        const double in = window->zoom();
        EXPECT_GT(in, whole);
        // Zooming by a step leaves the fit mode and keeps the factor fixed. The label shows that
        // factor as a percentage rounded to a whole number.
        EXPECT_EQ(window->zoomMode(), PreviewWindow::ZoomMode::Fixed);
        EXPECT_EQ(zoomLabel->text(), QString("%1%").arg(qRound(in * 100)));
        click(button("ZoomIn"));
        EXPECT_GT(window->zoom(), in);
        click(button("ZoomOut"));
        // One step out undoes one step in, so the factor returns to the value it had after the
        // first ZoomIn.
        EXPECT_DOUBLE_EQ(window->zoom(), in);
        click(button("FitWidth"));
        // The page is limited by its height in this window, so fitting the width gives a larger
        // factor than fitting the whole page.
        EXPECT_GT(window->zoom(), whole);
        click(button("Close"));
    });
}

TEST_F(Preview, ExportsToThePdfFileItWasGiven) {
    const QString file = QString::fromStdString((db->dir / "preview export.pdf").string());
    window->setExportFileName(file);
    vt::test::runModal(*window, [&] {
        // Moves off the first page before exporting, to show that the file holds the whole
        // document whatever page is on view.
        click(button("LastPage"));
        click(button("ExportPdf"));
        click(button("Close"));
    });
    const QStringList pages = vt::test::pdfPages(file);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains("Account Code List"));
    EXPECT_TRUE(pages[2].contains("Page 3 of 3"));
}

TEST_F(Preview, AFailedExportIsReportedInAnErrorBox) {
    window->setExportFileName("/nonexistent-folder/x.pdf");
    vt::test::ModalDriver driver;
    // The expected box must be registered before the export is clicked, because the box is modal
    // and the click does not return until it has been answered, here with mrOk.
    driver.expect({"cannot write the file /nonexistent-folder/x.pdf", mrOk, std::nullopt});
    vt::test::runModal(*window, [&] {
        click(button("ExportPdf"));
        EXPECT_TRUE(window->isVisible());  // the preview stays open after the box
        click(button("Close"));
    });
    // An empty list means no box came up other than the expected one.
    EXPECT_EQ(driver.unexpected(), QStringList{});
}

TEST_F(Preview, LooksLikeAPreview) {
    vt::test::runModal(*window, [&] {
        // A fixed size makes the probe points below land on known parts of the window. The events
        // are then processed so that layout and painting have caught up before the picture is
        // taken.
        window->resize(1000, 780);
        QApplication::processEvents();
        const QImage shot = window->grab().toImage();
        EXPECT_TRUE(shot.save("/tmp/vt-report-preview.png"));
        // The desk around the page is grey, the page itself white.
        const QPoint desk = findChildByName(window.get(), "PageArea")->mapTo(window.get(), QPoint(5, 200));
        EXPECT_EQ(shot.pixelColor(desk), QColor(0x8a, 0x8d, 0x91));
        const QPoint paper = findChildByName(window.get(), "PageArea")->mapTo(window.get(), QPoint(500, 300));
        // A threshold instead of pure white, measured at about the middle of the window's width,
        // where the page lies.
        EXPECT_GT(qGray(shot.pixel(paper)), 200);
        click(button("Close"));
    });
}

}  // namespace

// The preview saves the document the prepared report itself writes, for a short report (made while the
// preview opens) and for a long one (made when asked), and saves it again on a second export.
class PreviewExport : public ::testing::TestWithParam<int> {};

TEST_P(PreviewExport, SavesThePreparedReportsDocument) {
    vt::test::CodeListDb db(vt::test::CodeListDb::numberedAccounts(GetParam()));
    const auto report = vt::test::codeListReport(db);
    // Pins the time printed in the report, so that the two separate prepare() calls give the same
    // texts even if the clock moves on between them.
    report->setPrintTime(QDateTime(QDate(2026, 3, 1), QTime(10, 30)));
    const PreparedReport prepared = report->prepare();
    const QString direct = QString::fromStdString((db.dir / "direct.pdf").string());
    prepared.exportPdf(direct);

    PreviewWindow window(report->prepare());
    const QString first = QString::fromStdString((db.dir / "first.pdf").string());
    const QString second = QString::fromStdString((db.dir / "second.pdf").string());
    vt::test::runModal(window, [&] {
        window.setExportFileName(first);
        click(findChildByName(&window, "ExportPdf"));
        // The name is changed between the two clicks, so the second export must write a file of
        // its own rather than rely on the first.
        window.setExportFileName(second);
        click(findChildByName(&window, "ExportPdf"));
        click(findChildByName(&window, "Close"));
    });
    // Documents are compared by the text of their pages, not byte by byte.
    const QStringList expected = vt::test::pdfPages(direct);
    ASSERT_EQ(expected.size(), prepared.pageCount());
    EXPECT_EQ(vt::test::pdfPages(first), expected);
    EXPECT_EQ(vt::test::pdfPages(second), expected);
    // arg() replaces both occurrences of %1, which gives for example "Page 3 of 3" on the last
    // page.
    EXPECT_TRUE(expected.back().contains(QString("Page %1 of %1").arg(prepared.pageCount())));
}

INSTANTIATE_TEST_SUITE_P(ShortAndLong, PreviewExport, ::testing::Values(120, 1200));

// Writing a long document lets the event loop turn between its pages: the window keeps repainting, while its
// commands and closing it wait until the file is written; afterwards they work again.
TEST(PreviewLongExport, TheWindowStaysAliveAndOpenWhileThePdfIsWritten) {
    vt::test::CodeListDb db(vt::test::CodeListDb::numberedAccounts(6000));
    const auto report = vt::test::codeListReport(db);
    const PreparedReport prepared = report->prepare();
    ASSERT_GT(prepared.pageCount(), 100);
    PreviewWindow window(report->prepare());
    const QString file = QString::fromStdString((db.dir / "long.pdf").string());
    int turns = 0, toolBarEnabled = 0;
    bool closed = false;
    QTimer during;
    // The timer can fire only when the event loop turns, so its count shows whether the export
    // lets it. Adding the enabled state as 0 or 1 counts the turns in which the tool bar was
    // usable.
    QObject::connect(&during, &QTimer::timeout, [&] {
        ++turns;
        toolBarEnabled += findChildByName(&window, "ToolBar")->isEnabled();
        // Tries to close the window once, in the first turn. close() returns whether the window
        // accepted it, and it must refuse while the file is being written.
        if (turns == 1) closed = window.close();
    });
    vt::test::runModal(window, [&] {
        window.setExportFileName(file);
        // Started right before the click and stopped right after it. As the click returns once the
        // export is done, the turns counted belong to the writing of the file.
        during.start(1);
        click(findChildByName(&window, "ExportPdf"));
        during.stop();
        EXPECT_GT(turns, 0) << "the event loop did not turn while the PDF was written";
        EXPECT_EQ(toolBarEnabled, 0);
        EXPECT_FALSE(closed);
        EXPECT_TRUE(window.isVisible());
        // The tool bar must be usable again after the export, and the Close below must now
        // succeed, since it ends the modal run.
        EXPECT_TRUE(findChildByName(&window, "ToolBar")->isEnabled());
        click(findChildByName(&window, "Close"));
    });
    EXPECT_FALSE(window.isVisible());
    const QStringList pages = vt::test::pdfPages(file);
    // The refused close must not have cut the document short: all pages are there, up to the last
    // one's number.
    ASSERT_EQ(pages.size(), prepared.pageCount());
    EXPECT_TRUE(pages.back().contains(QString("Page %1 of %1").arg(pages.size())));
}
