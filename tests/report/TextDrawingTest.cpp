// How a prepared line is drawn in its cell: read back from the PDF export with the words' positions.
#include <gtest/gtest.h>

#include <QPainter>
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

// A line that came out a few percent wider on the device than it was laid out is drawn that little
// narrower so that it shows whole; one that did not fit its cell when it was laid out keeps its width and
// is cut at the cell.
TEST(TextDrawing, OnlyTheDifferenceOfTheDevicesMetricsIsTakenInByNarrowing) {
    struct Case {
        double device, laidOut, cell;
        int stretch;
    };
    const Case cases[] = {
        {90, 90, 100, 100},     // fits everywhere
        {100, 100, 100, 100},   // fits exactly
        {103, 100, 100, 97},    // a screen's metrics 3 % wider
        {112.6, 99, 100, 88},   // a preview at a quarter of the size, where they differ most
        {103, 100.04, 100, 97}, // the layout's own rounding
        {103, 101, 100, 100},   // did not fit when laid out: cut, not narrowed
        {141, 140, 100, 100},   // a clipped name far wider than its cell
        {400, 100, 100, 50},    // never below half the width
        {10, 10, 0, 100},       // no cell to fit
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::drawnStretch(c.device, c.laidOut, c.cell), c.stretch) << c.device << " " << c.laidOut << " " << c.cell;
}

// In the PDF, which measures as the layout did, no line is narrowed: one wider than its cell is drawn at its
// width and cut, however little or much it is too wide.
TEST(TextDrawing, ThePdfDrawsEveryLineAtItsWidth) {
    struct Case {
        const char* word;
        double cellOfNatural;  // the cell's width as a share of the line's natural width
    };
    const Case cases[] = {{"Roomy", 1.2}, {"Snug", 0.97}, {"Tight", 0.955}, {"Overlong", 0.9}, {"Squeezed", 0.71}};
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
        EXPECT_NEAR(widths.at(word) / natural, 1.0, 0.01) << c.word;  // the words' boxes leave out a hair
    }
}

// A text longer than its cell is cut at the cell's edge, whether it is one line or lines that do not fit the
// cell's height; a text that fits is drawn whole. The page is drawn as an image and its ink looked for.
TEST(TextDrawing, ATextIsCutAtItsCellOnlyWhereItDoesNotFit) {
    struct Case {
        const char* name;
        QStringList lines;
        double widthMm, heightMm;
    };
    const Case cases[] = {
        {"fits", {"WWW"}, 60, 8},
        {"too wide", {QString(40, 'W')}, 30, 8},
        {"too many lines", {"WWW", "WWW", "WWW"}, 60, 5},
    };
    const QFont font = detail::reportFont("Arial", 10, false, false);
    for (const Case& c : cases) {
        PreparedText t;
        t.objectName = c.name;
        t.rectMm = QRectF(20, 20, c.widthMm, c.heightMm);
        t.lines = c.lines;
        t.lineHeightMm = detail::lineHeightMm(font);
        t.fontFamily = "Arial";
        t.fontSize = 10;
        t.alignment = Qt::AlignLeft | Qt::AlignTop;
        t.textColor = Qt::black;
        PreparedPage page;
        page.texts.push_back(t);
        const PreparedReport report("Drawing", "Drawing", PageSetup{}, {page});
        const double dpi = 200, px = dpi / 25.4;
        const QImage img = report.renderImage(0, dpi);

        auto inkIn = [&](double x0, double y0, double x1, double y1) {
            for (int y = static_cast<int>(y0 * px); y < static_cast<int>(y1 * px) && y < img.height(); ++y)
                for (int x = static_cast<int>(x0 * px); x < static_cast<int>(x1 * px) && x < img.width(); ++x)
                    if (qGray(img.pixel(x, y)) < 128) return true;
            return false;
        };
        const QRectF& r = t.rectMm;
        EXPECT_TRUE(inkIn(r.left(), r.top(), r.right(), r.bottom())) << c.name;
        // A pixel's rounding away from the edge.
        EXPECT_FALSE(inkIn(r.right() + 0.3, r.top(), r.right() + 60, r.bottom())) << c.name;
        EXPECT_FALSE(inkIn(r.left(), r.bottom() + 0.3, r.right(), r.bottom() + 20)) << c.name;
    }
}

// Lines of plain Latin text are drawn from glyphs looked up once rather than shaped each time; they must come
// out exactly as Qt's own drawing of the same line in the same cell, kerned pairs, ligatures, accents,
// spaces and every alignment included.
TEST(TextDrawing, ALineDrawnFromItsGlyphsLooksAsQtDrawsIt) {
    struct Case {
        QString line;
        Qt::Alignment h;
        bool bold;
        double points;
    };
    const Case cases[] = {
        {"AVATAR To Wolf, Yacht; LT. Vy", Qt::AlignLeft, false, 10},
        {"-1,234,567.89", Qt::AlignRight, false, 7},
        {"     900/000 - Bank account", Qt::AlignLeft, false, 7},
        {"Total receipts", Qt::AlignHCenter, true, 16},
        {"office affluent fjord", Qt::AlignLeft, false, 10},
        {QString::fromUtf8("Café Überweg, Ærø, Ñandú"), Qt::AlignRight, true, 10},
        {"Page: 12", Qt::AlignRight, false, 9},
        {QString::fromUtf8("Straße 5\u00a0km"), Qt::AlignHCenter, false, 12},
    };
    for (const double dpi : {96.0, 300.0}) {
        for (const Case& c : cases) {
            const QFont font = detail::reportFont("Arial", c.points, c.bold, false);
            PreparedText t;
            t.objectName = "Line";
            t.rectMm = QRectF(10, 10, 120, detail::lineHeightMm(font) + 2);
            t.lines = {c.line};
            t.lineHeightMm = detail::lineHeightMm(font);
            t.fontFamily = "Arial";
            t.fontSize = c.points;
            t.bold = c.bold;
            t.alignment = c.h | Qt::AlignVCenter;
            t.textColor = Qt::black;
            PreparedPage page;
            page.texts.push_back(t);
            const PreparedReport report("Drawing", "Drawing", PageSetup{}, {page});
            const QImage drawn = report.renderImage(0, dpi);

            QImage qt(drawn.size(), drawn.format());
            qt.setDotsPerMeterX(drawn.dotsPerMeterX());
            qt.setDotsPerMeterY(drawn.dotsPerMeterY());
            qt.fill(Qt::white);
            {
                QPainter p(&qt);
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setRenderHint(QPainter::TextAntialiasing, true);
                p.setFont(font);
                p.setPen(Qt::black);
                const double px = qt.logicalDpiX() / 25.4, py = qt.logicalDpiY() / 25.4;
                const QRectF cell(t.rectMm.left() * px, (t.rectMm.top() + 1) * py, t.rectMm.width() * px,
                                  t.lineHeightMm * py);
                p.drawText(cell, int(c.h | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip, c.line);
            }
            EXPECT_TRUE(drawn == qt) << c.line.toStdString() << " at " << dpi << " dpi";
            const QImage cell = drawn.copy(QRectF(t.rectMm.left() * dpi / 25.4, t.rectMm.top() * dpi / 25.4,
                                                  t.rectMm.width() * dpi / 25.4, t.rectMm.height() * dpi / 25.4)
                                               .toAlignedRect());
            int ink = 0;
            for (int y = 0; y < cell.height(); ++y)
                for (int x = 0; x < cell.width(); ++x) ink += qGray(cell.pixel(x, y)) < 128;
            EXPECT_GT(ink, 0) << c.line.toStdString();
        }
    }
}

// A page's cell frames are stroked together, the pieces along one line joined: every side asked for is
// drawn, and nothing between cells that do not touch or on a side left out.
TEST(TextDrawing, FramesAreDrawnOnTheSidesAskedForAndNowhereElse) {
    struct Cell {
        QRectF mm;
        int sides;
    };
    const Cell cells[] = {
        {{10, 10, 20, 10}, FrameAll},                  // A
        {{30, 10, 20, 10}, FrameAll},                  // B, touching A on the right
        {{60, 10, 20, 10}, FrameTop | FrameBottom},    // C, after a gap
        {{10, 20, 20, 10}, FrameLeft},                 // D, under A
        {{100, 10, 20, 10}, FrameLeft | FrameRight},   // E, alone
    };
    PreparedPage page;
    for (const Cell& c : cells) {
        PreparedText t;
        t.rectMm = c.mm;
        t.frameSides = c.sides;
        t.frameWidthMm = 0.2;
        t.frameColor = Qt::black;
        page.texts.push_back(t);
    }
    const PreparedReport report("Frames", "Frames", PageSetup{}, {page});
    const double dpi = 200, px = dpi / 25.4;
    const QImage img = report.renderImage(0, dpi);
    auto inkNear = [&](double xMm, double yMm) {
        for (int y = static_cast<int>((yMm - 0.3) * px); y <= static_cast<int>((yMm + 0.3) * px); ++y)
            for (int x = static_cast<int>((xMm - 0.3) * px); x <= static_cast<int>((xMm + 0.3) * px); ++x)
                if (qGray(img.pixel(x, y)) < 160) return true;
        return false;
    };
    struct Spot {
        double x, y;
        bool ink;
        const char* what;
    };
    const Spot spots[] = {
        {20, 10, true, "A top"},          {10, 15, true, "A left"},       {20, 20, true, "A bottom"},
        {30, 15, true, "A and B between"}, {40, 10, true, "B top"},       {50, 15, true, "B right"},
        {40, 20, true, "B bottom"},       {55, 10, false, "gap top"},     {55, 20, false, "gap bottom"},
        {70, 10, true, "C top"},          {70, 20, true, "C bottom"},     {60, 15, false, "C left"},
        {80, 15, false, "C right"},       {10, 25, true, "D left"},       {30, 25, false, "D right"},
        {20, 30, false, "D bottom"},      {90, 10, false, "between C and E"}, {100, 15, true, "E left"},
        {120, 15, true, "E right"},       {110, 10, false, "E top"},      {110, 20, false, "E bottom"},
    };
    for (const Spot& s : spots) EXPECT_EQ(inkNear(s.x, s.y), s.ink) << s.what;
}
