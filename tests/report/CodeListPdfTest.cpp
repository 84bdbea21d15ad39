// The code-list report over a real Kodelys table, read back from its PDF with pdftotext.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>

#include "PreparedReport.h"
#include "ReportFixture.h"

using namespace vt;
using namespace vt::report;
using vt::test::CodeListDb;

namespace {

const QDateTime kPrinted(QDate(2024, 3, 7), QTime(9, 5));

// Counts an account number standing on its own (not part of a longer number).
int accountCount(const QString& text, const QString& number) {
    const QRegularExpression re(QStringLiteral("(?<![0-9/])") + QRegularExpression::escape(number) +
                                QStringLiteral("(?![0-9/])"));
    int n = 0;
    for (auto it = re.globalMatch(text); it.hasNext(); it.next()) ++n;
    return n;
}

QString accountNumber(int i) {
    return QString::asprintf("%03d/%03d", 100 + (i - 1) / 10 * 10, (i - 1) % 10 * 10);
}

const PreparedText* findText(const PreparedReport& r, const QString& text, int* pageOut = nullptr) {
    for (int p = 0; p < r.pageCount(); ++p)
        for (const PreparedText& t : r.page(p).texts)
            if (t.text() == text) {
                if (pageOut) *pageOut = p;
                return &t;
            }
    return nullptr;
}

class CodeListPdf : public ::testing::Test {
protected:
    static constexpr int kAccounts = 120;

    void SetUp() override {
        auto rows = CodeListDb::numberedAccounts(kAccounts);
        rows[6].debit = "1234.5";                                                // 100/060
        rows[7].debit = "NULL";                                                  // 100/070
        rows[11].name = "Accumulated depreciation, office fitting";  // 110/010: 40 characters, wraps
        db = std::make_unique<CodeListDb>(rows);
        report = vt::test::codeListReport(*db);
        report->setPrintTime(kPrinted);
        report->onBeforeRow = [](RowContext& row) {
            const QString number = row.text(QStringLiteral("GBRek"));
            if (number == QLatin1String("100/030")) row.visible = false;
            if (number.endsWith(QLatin1String("/000"))) row.bold = true;
        };
        prepared = report->prepare();
        pdf = QString::fromStdString((db->dir / "Code List.pdf").string());
        prepared.exportPdf(pdf);
        pages = vt::test::pdfPages(pdf);
    }

    std::unique_ptr<CodeListDb> db;
    std::unique_ptr<Report> report;
    PreparedReport prepared;
    QString pdf;
    QStringList pages;
};

TEST_F(CodeListPdf, PagesHoldTheRowsThatFitBetweenHeaderAndFooter) {
    // Page 1: 277 mm printable less an 8 mm footer, a 20 mm title and an 8 mm header leave 241 mm: 48
    // rows of 5 mm, but the wrapped name's row takes two lines, so 47. Later pages have the title's room
    // too: 52 rows. 119 printed rows: 47 + 52 + 20.
    ASSERT_EQ(prepared.pageCount(), 3);
    EXPECT_EQ(vt::test::pdfPageCount(pdf), 3);
    ASSERT_EQ(pages.size(), 3);
    std::vector<int> rowsPerPage;
    for (const PreparedPage& p : prepared.pages())
        rowsPerPage.push_back(static_cast<int>(
            std::count_if(p.bands.begin(), p.bands.end(), [](auto& b) { return b.kind == BandKind::MasterData; })));
    EXPECT_EQ(rowsPerPage, (std::vector<int>{47, 52, 20}));

    // Nothing but the footer lies below the footer's top.
    for (const PreparedPage& p : prepared.pages())
        for (const PreparedBand& b : p.bands)
            if (b.kind != BandKind::PageFooter) {
                EXPECT_LE(b.rectMm.bottom(), 297.0 - 10 - 8 + 1e-6);
            }
}

TEST_F(CodeListPdf, HeaderOnEveryPageTitleOnlyOnTheFirst) {
    ASSERT_EQ(pages.size(), 3);
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p + 1);
        EXPECT_TRUE(pages[p].contains(QRegularExpression(QStringLiteral("GBRek\\s+Rekening\\s+KvRek\\s+Debiet\\s+Krediet"))));
        EXPECT_EQ(pages[p].contains(QLatin1String("Velkor Test Trading")), p == 0);
        EXPECT_EQ(pages[p].contains(QLatin1String("Account Code List")), p == 0);
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Page %1 of 3").arg(p + 1)));
        EXPECT_TRUE(pages[p].contains(QLatin1String("Printed: 2024/03/07, 09:05")));
    }
}

TEST_F(CodeListPdf, EveryAccountOnceExceptTheHiddenOne) {
    const QString all = pages.join(QLatin1Char('\n'));
    for (int i = 1; i <= kAccounts; ++i) {
        const QString number = accountNumber(i);
        EXPECT_EQ(accountCount(all, number), number == QLatin1String("100/030") ? 0 : 1) << number.toStdString();
    }
    EXPECT_FALSE(all.contains(QRegularExpression(QStringLiteral("\\bAccount 4\\b"))));
    // Accounts come in the dataset's order.
    EXPECT_LT(all.indexOf(QLatin1String("100/090")), all.indexOf(QLatin1String("110/000")));
}

TEST_F(CodeListPdf, AmountsAreGroupedTwoDecimalsAndRightAligned) {
    const QString& first = pages.value(0);
    const QStringList lines = first.split(QLatin1Char('\n'));
    auto lineOf = [&](const QString& number) {
        for (const QString& l : lines)
            if (accountCount(l, number) == 1) return l;
        return QString();
    };
    const QString big = lineOf(QStringLiteral("100/060")), small = lineOf(QStringLiteral("100/000"));
    ASSERT_TRUE(big.contains(QLatin1String("1,234.50"))) << big.toStdString();
    ASSERT_TRUE(small.contains(QLatin1String("10.25"))) << small.toStdString();
    // Right-aligned: the amounts of different widths end in the same column.
    EXPECT_NEAR(big.indexOf(QLatin1String("1,234.50")) + 8, small.indexOf(QLatin1String("10.25")) + 5, 1);
    // A NULL amount with "blank when zero" prints nothing after the name.
    EXPECT_TRUE(lineOf(QStringLiteral("100/070")).trimmed().endsWith(QLatin1String("Account 8")));
}

TEST_F(CodeListPdf, SummaryAddsThePrintedRowsExactly) {
    // 10.25 * (1 + ... + 120) with account 4 hidden (41.00), account 7 at 1234.50 instead of 71.75 and
    // account 8 empty instead of 82.00.
    const long cents = 1025L * (120 * 121 / 2) - 4100 - 7175 + 123450 - 8200;
    const QString expected = QString::fromStdString(Money::fromUnits(cents * 100).toGroupedString(2));
    EXPECT_TRUE(pages.value(2).contains(QRegularExpression(QStringLiteral("Total:\\s+") +
                                                           QRegularExpression::escape(expected))))
        << expected.toStdString() << "\n" << pages.value(2).toStdString();
}

TEST_F(CodeListPdf, LongNameWrapsAndItsRowGrows) {
    const PreparedText* wrapped = nullptr;
    int page = -1;
    for (int p = 0; p < prepared.pageCount() && !wrapped; ++p)
        for (const PreparedText& t : prepared.page(p).texts)
            if (t.objectName == QLatin1String("Name") && t.text().startsWith(QLatin1String("Accumulated"))) {
                wrapped = &t;
                page = p;
            }
    ASSERT_NE(wrapped, nullptr);
    ASSERT_EQ(wrapped->lines.size(), 2) << wrapped->text().toStdString();
    EXPECT_EQ(wrapped->lines.join(QLatin1Char(' ')),
              QLatin1String("Accumulated depreciation, office fitting"));

    // Its band is taller than 5 mm and the next row starts right below it.
    const auto& bands = prepared.page(page).bands;
    auto it = std::find_if(bands.begin(), bands.end(), [](auto& b) { return b.row == 11; });
    ASSERT_NE(it, bands.end());
    EXPECT_GT(it->rectMm.height(), 5.0 + 1e-6);
    EXPECT_NEAR(it->rectMm.height(), 2 * wrapped->lineHeightMm, 1e-6);
    ASSERT_NE(it + 1, bands.end());
    EXPECT_NEAR((it + 1)->rectMm.top(), it->rectMm.bottom(), 1e-9);
    // The number and amount cells of that row reach its new bottom, so their rules line up.
    for (const PreparedText& t : prepared.page(page).texts)
        if (t.rectMm.top() == it->rectMm.top()) {
            EXPECT_NEAR(t.rectMm.bottom(), it->rectMm.bottom(), 1e-6);
        }

    // In the PDF the second line follows the first (the number, centred on the row, may come between).
    const QStringList lines = pages.value(page).split(QLatin1Char('\n'));
    auto lineWith = [&](const QString& part) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(part)) return i;
        return -1;
    };
    const int first = lineWith(wrapped->lines[0]), second = lineWith(wrapped->lines[1]);
    ASSERT_GE(first, 0);
    EXPECT_GE(second - first, 1);
    EXPECT_LE(second - first, 2);
}

TEST_F(CodeListPdf, HookMakesHeadAccountsBold) {
    int boldRows = 0;
    for (const PreparedPage& p : prepared.pages())
        for (const PreparedText& t : p.texts) {
            if (t.objectName != QLatin1String("Number")) continue;
            EXPECT_EQ(t.bold, t.text().endsWith(QLatin1String("/000"))) << t.text().toStdString();
            boldRows += t.bold;
        }
    EXPECT_EQ(boldRows, 12);

    // And bold is what is drawn: the bold "Account 11" (110/000) has more ink than "Account 12".
    int page = -1;
    const PreparedText* boldName = findText(prepared, QStringLiteral("Account 11"), &page);
    const PreparedText* plainName = findText(prepared, QStringLiteral("Account 13"));
    ASSERT_TRUE(boldName && plainName);
    EXPECT_TRUE(boldName->bold);
    EXPECT_FALSE(plainName->bold);
    const QImage img = prepared.renderImage(page, 300);
    auto ink = [&](const PreparedText& t) {
        const QRectF r = t.rectMm;
        const double s = 300 / 25.4;
        long dark = 0;
        for (int y = int(r.top() * s) + 2; y < int(r.bottom() * s) - 2; ++y)
            for (int x = int(r.left() * s) + 2; x < int(r.right() * s) - 2; ++x) dark += 255 - qGray(img.pixel(x, y));
        return dark;
    };
    EXPECT_GT(ink(*boldName), ink(*plainName) * 1.2);
}

TEST_F(CodeListPdf, PrintsThePrintersPageRange) {
    QPrinter printer(QPrinter::HighResolution);
    const QString out = QString::fromStdString((db->dir / "printed.pdf").string());
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    prepared.print(printer);
    const QStringList printed = vt::test::pdfPages(out);
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[0].contains(QLatin1String("Page 2 of 3")));
    EXPECT_TRUE(printed[1].contains(QLatin1String("Page 3 of 3")));
}

TEST_F(CodeListPdf, PreparingPutsTheCursorBack) {
    db->accounts.setRecNo(5);
    (void)report->prepare();
    EXPECT_EQ(db->accounts.recNo(), 5);
}

TEST_F(CodeListPdf, ExportToAnUnwritablePlaceFails) {
    EXPECT_THROW(prepared.exportPdf(QStringLiteral("/nonexistent-folder/x.pdf")), ReportError);
}

TEST_F(CodeListPdf, SavesAPictureOfTheFirstPage) {
    // Kept for a person to look at; also checks the page is not blank.
    const QImage img = prepared.renderImage(0, 60);
    EXPECT_EQ(img.width(), qRound(210 / 25.4 * 60));
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 500);
    img.save(QStringLiteral("/tmp/vt-report-codelist-page1-render.png"));
    QFile::remove(QStringLiteral("/tmp/vt-report-codelist.pdf"));
    QFile::copy(pdf, QStringLiteral("/tmp/vt-report-codelist.pdf"));
}

}  // namespace
