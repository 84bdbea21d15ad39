/*
 * Report text is measured and wrapped in millimetres against a single off-screen image, so the
 * results do not depend on a screen or printer. Fonts come unhinted from reportFont and are then
 * passed to the measuring functions and to breakLines, which share that image and its resolution.
 * drawnStretch works apart from it, on widths the caller has measured.
 */
#include "TextMetrics.h"

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace vt::report::detail {

namespace {

// Measuring happens at a fine resolution, well above any screen, so rounding to device pixels does not
// change where lines break.
constexpr double kMeasureDpi = 1200.0;

// Built on the first call and kept until the program ends, so the pointer stays valid for layouts
// that hold it. 1200 / 0.0254 is 47244.09, set as 47244 dots per metre.
QPaintDevice* measureDevice() {
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_RGB32);
        const int dpm = static_cast<int>(kMeasureDpi / 0.0254 + 0.5);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        return img;
    }();
    return &device;
}

double toMm(double px) { return px * 25.4 / kMeasureDpi; }

}  // namespace

QFont reportFont(const QString& family, double points, bool bold, bool italic) {
    QFont f(family);
    f.setPointSizeF(points > 0 ? points : 1);
    f.setBold(bold);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

double lineHeightMm(const QFont& font) { return toMm(QFontMetricsF(font, measureDevice()).lineSpacing()); }

double textWidthMm(const QFont& font, const QString& text) {
    return toMm(QFontMetricsF(font, measureDevice()).horizontalAdvance(text));
}

int drawnStretch(double deviceWidth, double layoutWidth, double cellWidth) {
    // A hair of slack for the rounding of the layout's own measure.
    constexpr double kLayoutSlack = 1.0005;
    if (cellWidth <= 0 || deviceWidth <= cellWidth || layoutWidth > cellWidth * kLayoutSlack) return 100;
    // With a cell of 100, a layout width of 99 and a device width of 104, 96.15 is floored to 96;
    // rounding up could overflow the cell. A device width of 250 would give 40 and is held at 50.
    return std::max(50, static_cast<int>(std::floor(100.0 * cellWidth / deviceWidth)));
}

QStringList breakLines(const QString& text, const QFont& font, double widthMm, bool wrap) {
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList paragraphs = normalised.split(QLatin1Char('\n'));
    if (!wrap) return paragraphs;

    // Zero or negative widths become one pixel.
    const double widthPx = std::max(1.0, widthMm * kMeasureDpi / 25.4);
    QStringList lines;
    for (const QString& para : paragraphs) {
        if (para.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(para, font, measureDevice());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set first: it decides how much text the line takes, which the next
            // step reads.
            line.setLineWidth(widthPx);
            // The blank a line was broken at belongs to neither line.
            QString piece = para.mid(line.textStart(), line.textLength());
            while (piece.endsWith(QLatin1Char(' '))) piece.chop(1);
            lines << piece;
        }
        layout.endLayout();
    }
    return lines;
}

}  // namespace vt::report::detail
