#include "PreparedReport.h"

#include <algorithm>
#include <array>
#include <optional>
#include <deque>

#include <QCoreApplication>
#include <QFileInfo>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QVarLengthArray>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>

#include "TextMetrics.h"

namespace vt::report {

namespace {

QPageLayout pageLayout(const PageSetup& ps) {
    // The report places everything itself, margins included, so the device gets none.
    return QPageLayout(QPageSize(QPageSize::A4),
                       ps.orientation == Orientation::Portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Millimetres to the device's pixels.
struct Scale {
    double x, y;
    QPointF operator()(const QPointF& mm) const { return QPointF(mm.x() * x, mm.y() * y); }
    QRectF operator()(const QRectF& mm) const {
        return QRectF(mm.x() * x, mm.y() * y, mm.width() * x, mm.height() * y);
    }
};

QPen penMm(const QColor& color, double widthMm, const Scale& s) {
    QPen pen(color);
    pen.setWidthF(std::max(widthMm * s.x, 0.5));
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// The characters below the combining marks: Latin letters, digits and punctuation, shaped one to one.
constexpr size_t kPlainChars = 0x300;
// The share of its cell a line's advances may fill for it to be sure to fit once kerned.
constexpr double kSureFit = 0.98;

// The fonts one drawing uses, each made once with its metrics on the painter's device.
class DeviceFonts {
public:
    struct Font {
        QString family;
        double size;
        bool bold, italic;
        QFont font;             // as set on the painter
        QFontMetricsF metrics;  // on the painter's device
        mutable std::array<double, kPlainChars> advance{};  // 0 until measured

        // An upper bound of the line's width on the device from its characters' own advances, for lines of
        // plain Latin characters, where kerning only ever narrows a pair by a little; none for any other
        // line. Measuring a whole line shapes it, which costs as much as drawing it.
        std::optional<double> plainWidth(const QString& line) const {
            double w = 0;
            for (QChar c : line) {
                const char16_t u = c.unicode();
                if (u >= kPlainChars) return std::nullopt;
                double& a = advance[u];
                if (a == 0) a = metrics.horizontalAdvance(c);
                w += a;
            }
            return w;
        }
    };
    // Sets the text's font on the painter and returns it.
    const Font& set(QPainter& p, const PreparedText& t) {
        for (const Font& f : fonts_)
            if (f.size == t.fontSize && f.bold == t.bold && f.italic == t.italic && f.family == t.fontFamily) {
                p.setFont(f.font);
                return f;
            }
        p.setFont(detail::reportFont(t.fontFamily, t.fontSize, t.bold, t.italic));
        return fonts_.emplace_back(Font{t.fontFamily, t.fontSize, t.bold, t.italic, p.font(), QFontMetricsF(p.font(), p.device())});
    }

private:
    std::deque<Font> fonts_;
};

void drawText(QPainter& p, const PreparedText& t, const Scale& s, DeviceFonts& fonts) {
    const QRectF box = s(t.rectMm);
    if (t.fillColor.isValid()) p.fillRect(box, t.fillColor);

    if (!t.lines.isEmpty()) {
        const DeviceFonts::Font& deviceFont = fonts.set(p, t);
        const double block = t.lines.size() * t.lineHeightMm;
        double top = t.rectMm.top();
        if (t.alignment & Qt::AlignBottom) top = t.rectMm.bottom() - block;
        else if (t.alignment & Qt::AlignVCenter) top = t.rectMm.top() + (t.rectMm.height() - block) / 2;
        const Qt::Alignment h = t.alignment & Qt::AlignHorizontal_Mask;
        const double left = t.rectMm.left() + t.paddingMm, width = t.rectMm.width() - 2 * t.paddingMm;
        const QFont& font = deviceFont.font;

        // Lines were broken by measuring at print resolution; a screen's metrics can make one that fitted
        // a few percent wider than its cell, and then it is drawn that little narrower rather than cut. A
        // line that did not fit as measured (a clipped text longer than its cell) keeps its width and is
        // cut at the cell. The width it was laid out with is measured only for the few lines that need it.
        struct Line {
            QRectF target;
            int stretch;
        };
        QVarLengthArray<Line, 4> lines;
        // Cutting at the cell costs a saved state and a clip path per text on a PDF page, so it is set only
        // for a text that does not fit its cell.
        bool cut = block > t.rectMm.height() + 1e-6 || width < 0;
        for (int i = 0; i < t.lines.size(); ++i) {
            const QRectF target = s(QRectF(left, top + i * t.lineHeightMm, width, t.lineHeightMm));
            // A line well inside its cell by its characters' own advances is not measured whole.
            const std::optional<double> bound = deviceFont.plainWidth(t.lines[i]);
            const double drawn = bound && *bound <= target.width() * kSureFit
                                     ? *bound
                                     : deviceFont.metrics.horizontalAdvance(t.lines[i]);
            const int stretch =
                drawn > target.width()
                    ? detail::drawnStretch(drawn, detail::textWidthMm(font, t.lines[i]) * s.x, target.width())
                    : 100;
            if (stretch == 100 && drawn > target.width()) cut = true;
            lines.append({target, stretch});
        }
        if (cut) {
            p.save();
            p.setClipRect(box, Qt::IntersectClip);
        }
        p.setPen(t.textColor);
        for (int i = 0; i < t.lines.size(); ++i) {
            const Line& l = lines[i];
            if (l.stretch < 100) {
                QFont narrower = font;
                narrower.setStretch(l.stretch);
                p.setFont(narrower);
            } else if (i > 0 && lines[i - 1].stretch < 100) {
                p.setFont(font);
            }
            p.drawText(l.target, int(h | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip, t.lines[i]);
        }
        if (cut) p.restore();
        else if (lines.back().stretch < 100) p.setFont(font);
    }

    if (t.frameSides != NoFrame && t.frameWidthMm > 0) {
        p.setPen(penMm(t.frameColor, t.frameWidthMm, s));
        const QRectF& r = t.rectMm;
        if (t.frameSides & FrameLeft) p.drawLine(s(r.topLeft()), s(r.bottomLeft()));
        if (t.frameSides & FrameTop) p.drawLine(s(r.topLeft()), s(r.topRight()));
        if (t.frameSides & FrameRight) p.drawLine(s(r.topRight()), s(r.bottomRight()));
        if (t.frameSides & FrameBottom) p.drawLine(s(r.bottomLeft()), s(r.bottomRight()));
    }
}

void drawBox(QPainter& p, const PreparedBox& b, const Scale& s) {
    p.setPen(b.frameWidthMm > 0 ? penMm(b.frameColor, b.frameWidthMm, s) : QPen(Qt::NoPen));
    p.setBrush(b.fillColor.isValid() ? QBrush(b.fillColor) : QBrush(Qt::NoBrush));
    if (b.cornerRadiusMm > 0)
        p.drawRoundedRect(s(b.rectMm), b.cornerRadiusMm * s.x, b.cornerRadiusMm * s.y);
    else
        p.drawRect(s(b.rectMm));
    p.setBrush(Qt::NoBrush);
}

}  // namespace

void PreparedReport::render(QPainter& painter, int pageIndex) const {
    const PreparedPage& pg = page(pageIndex);
    QPaintDevice* device = painter.device();
    const Scale s{device->logicalDpiX() / 25.4, device->logicalDpiY() / 25.4};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PreparedBox& b : pg.boxes) drawBox(painter, b, s);
    DeviceFonts fonts;
    for (const PreparedText& t : pg.texts) drawText(painter, t, s, fonts);
    for (const PreparedLine& l : pg.lines) {
        painter.setPen(penMm(l.color, l.widthMm, s));
        painter.drawLine(s(l.fromMm), s(l.toMm));
    }
    painter.restore();
}

QImage PreparedReport::renderImage(int pageIndex, double dpi) const {
    const QSize size(qRound(page_.paperWidthMm() / 25.4 * dpi), qRound(page_.paperHeightMm() / 25.4 * dpi));
    QImage img(size, QImage::Format_RGB32);
    const int dpm = qRound(dpi / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    QPainter p(&img);
    render(p, pageIndex);
    return img;
}

namespace {

// Every page on the writer; false when the writer's device could not be written.
bool paintPdf(const PreparedReport& report, QPdfWriter& writer, const QString& creator) {
    writer.setResolution(600);
    writer.setPageLayout(pageLayout(report.pageSetup()));
    writer.setTitle(report.title());
    writer.setCreator(creator);
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    for (int i = 0; i < report.pageCount(); ++i) {
        if (i > 0) writer.newPage();
        report.render(painter, i);
    }
    return painter.end();
}

}  // namespace

void PreparedReport::exportPdf(const QString& fileName) const {
    QPdfWriter writer(fileName);
    if (!paintPdf(*this, writer, QCoreApplication::applicationName()) || !QFileInfo(fileName).isFile())
        throw ReportError(("cannot write the file " + fileName).toStdString());
}

void PreparedReport::writePdf(QIODevice& device, const QString& creator) const {
    if (!device.isOpen() && !device.open(QIODevice::WriteOnly))
        throw ReportError("the PDF document could not be written");
    QPdfWriter writer(&device);
    if (!paintPdf(*this, writer, creator)) throw ReportError("the PDF document could not be written");
}

void PreparedReport::print(QPrinter& printer) const {
    printer.setFullPage(true);
    printer.setPageLayout(pageLayout(page_));
    if (printer.docName().isEmpty()) printer.setDocName(title_);
    int from = 1, to = pageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(pageCount(), printer.toPage() > 0 ? printer.toPage() : pageCount());
    }
    if (from > to) return;
    QPainter painter;
    if (!painter.begin(&printer)) throw ReportError("the printer could not be started");
    for (int i = from; i <= to; ++i) {
        if (i > from) printer.newPage();
        render(painter, i - 1);
    }
    painter.end();
}

bool PreparedReport::print(QWidget* parent) const {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(pageLayout(page_));
    printer.setDocName(title_);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QCoreApplication::translate("vt::report", "Print %1").arg(title_));
    dialog.setMinMax(1, std::max(1, pageCount()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted) return false;
    print(printer);
    return true;
}

}  // namespace vt::report
