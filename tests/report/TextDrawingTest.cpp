// How a prepared line is drawn in its cell: read back from the PDF export with the words' positions.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <map>
#include <vector>

#include "PreparedReport.h"
#include "TestSupport.h"
#include "TextMetrics.h"

using namespace vt;
using namespace vt::report;

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

// The width in points of each word of a PDF, by its text, as pdftotext -bbox reads it.
std::map<QString, double> wordWidths(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {"-bbox", pdf, "-"});
    p.waitForFinished(30000);
    std::map<QString, double> widths;
    const QRegularExpression word("<word xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>");
    for (auto it = word.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        widths[m.captured(3)] = m.captured(2).toDouble() - m.captured(1).toDouble();
    }
    return widths;
}

}  // namespace

// A line a little wider than its cell, as a screen's rounding makes one, is drawn that little narrower so
// that it shows whole; a line far wider than its cell keeps its letters' width and is cut at the cell.
TEST(TextDrawing, OnlyTheFewPercentOfDifferingMetricsAreTakenInByNarrowing) {
    struct Case {
        const char* word;
        double cellOfNatural;  // the cell's width as a share of the line's natural width
        double drawnOfNatural; // the width the line is drawn at, as such a share
    };
    const Case cases[] = {
        {"Roomy", 1.2, 1.0},
        {"Snug", 0.97, 0.97},
        {"Tight", 0.955, 0.955},
        {"Overlong", 0.9, 1.0},
        {"Squeezed", 0.71, 1.0},
    };
    const QFont font = detail::reportFont("Arial", 10, false, false);
    PreparedPage page;
    double top = 20;
    for (const Case& c : cases) {
        const QString word = QString::fromLatin1(c.word).repeated(3);
        const double natural = detail::textWidthMm(font, word);
        PreparedText t;
        t.objectName = c.word;
        t.rectMm = QRectF(20, top, natural * c.cellOfNatural, 6);
        t.lines = QStringList{word};
        t.lineHeightMm = detail::lineHeightMm(font);
        t.fontFamily = "Arial";
        t.fontSize = 10;
        t.alignment = Qt::AlignLeft | Qt::AlignTop;
        t.textColor = Qt::black;
        page.texts.push_back(t);
        top += 10;
    }
    const PreparedReport report("Drawing", "Drawing", PageSetup{}, {page});
    test::TempDir tmp;
    const QString pdf = QString::fromStdString((tmp / "drawing.pdf").string());
    report.exportPdf(pdf);

    const std::map<QString, double> widths = wordWidths(pdf);
    for (const Case& c : cases) {
        const QString word = QString::fromLatin1(c.word).repeated(3);
        ASSERT_EQ(widths.count(word), 1u) << c.word;
        const double natural = detail::textWidthMm(font, word) * kPointsPerMm;
        // Narrowing goes by whole percent of the font's stretch.
        EXPECT_NEAR(widths.at(word) / natural, c.drawnOfNatural, 0.012) << c.word;
    }
}
