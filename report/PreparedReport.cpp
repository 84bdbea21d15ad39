#include "PreparedReport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <optional>
#include <deque>
#include <vector>

#include <QCoreApplication>
#include <QFileInfo>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QVarLengthArray>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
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
constexpr quint32 kUnknownGlyph = 0xFFFFFFFF;  // not looked up yet
constexpr quint32 kNoGlyph = 0xFFFFFFFE;       // left to Qt's shaping

bool isSpace(char16_t u) { return u == 0x20 || u == 0xA0; }

// The characters a line may be drawn from glyph by glyph: printable, not the soft hyphen.
bool drawnOneToOne(char16_t u) { return u < kPlainChars && u >= 0x20 && !(u >= 0x7F && u < 0xA0) && u != 0xAD; }

// The fonts one drawing uses, each made once with its metrics on the painter's device.
//
// Shaping a line costs far more than drawing it, and a report has thousands of short lines made of a few
// dozen characters. A line of plain Latin characters is therefore drawn from its glyphs, each character
// and each pair of neighbours shaped once: a pair gives its kerning, and one that Qt would not draw as its
// two characters' own glyphs (a ligature) sends the line to Qt's shaping. The glyphs land where Qt's own
// drawing of the line puts them.
class DeviceFonts {
public:
    struct Font {
        QString family;
        double size;
        bool bold, italic;
        QFont font;             // as set on the painter
        QFontMetricsF metrics;  // on the painter's device
        const QPaintDevice* device;
        QRawFont raw;           // the font's own face, whose glyphs the lines are drawn with
        double ascent = metrics.ascent(), descent = metrics.descent();
        mutable std::array<double, kPlainChars> advance{};  // 0 until measured
        mutable std::array<quint32, kPlainChars> glyph = unknownGlyphs();
        mutable std::unordered_map<quint32, double> kerning;  // NaN: the pair is left to Qt's shaping
        // The pairs of ASCII characters, which nearly every line is made of, looked up without hashing;
        // infinity until shaped. Kerning is a whole number of 64ths of a pixel, which a float holds exactly.
        mutable std::vector<float> asciiKerning;

        static std::array<quint32, kPlainChars> unknownGlyphs() {
            std::array<quint32, kPlainChars> a;
            a.fill(kUnknownGlyph);
            return a;
        }

        double advanceOf(char16_t u) const {
            double& a = advance[u];
            if (a == 0) a = metrics.horizontalAdvance(QChar(u));
            return a;
        }

        quint32 glyphOf(char16_t u) const {
            quint32& g = glyph[u];
            if (g == kUnknownGlyph) {
                const QList<quint32> ids = raw.isValid() ? raw.glyphIndexesForString(QString(QChar(u))) : QList<quint32>();
                g = ids.size() == 1 && ids[0] != 0 ? ids[0] : kNoGlyph;
            }
            return g;
        }

        // How much closer (negative) or further the second character stands after the first than their
        // own advances put it, as Qt shapes the pair.
        double kern(char16_t a, char16_t b) const {
            if (a < 0x80 && b < 0x80) {
                if (asciiKerning.empty()) asciiKerning.assign(0x80 * 0x80, std::numeric_limits<float>::infinity());
                float& k = asciiKerning[a * 0x80 + b];
                if (std::isinf(k)) k = static_cast<float>(shapedKern(a, b));
                return k;
            }
            const quint32 key = (quint32(a) << 16) | b;
            if (auto it = kerning.find(key); it != kerning.end()) return it->second;
            return kerning.emplace(key, shapedKern(a, b)).first->second;
        }

        double shapedKern(char16_t a, char16_t b) const {
            const QString pair = QString(QChar(a)) + QChar(b);
            double k = std::numeric_limits<double>::quiet_NaN();
            if (isSpace(a) || isSpace(b)) {
                // A space has no glyph to merge with; a layout drops a trailing one, so its width decides.
                k = metrics.horizontalAdvance(pair) - advanceOf(a) - advanceOf(b);
            } else {
                QTextLayout layout(pair, font, device);
                layout.beginLayout();
                layout.createLine().setLineWidth(1e6);
                layout.endLayout();
                const QList<QGlyphRun> runs = layout.glyphRuns();
                if (runs.size() == 1 && runs[0].rawFont() == raw) {
                    const QList<quint32> ids = runs[0].glyphIndexes();
                    const QList<QPointF> at = runs[0].positions();
                    if (ids.size() == 2 && at.size() == 2 && ids[0] == glyphOf(a) && ids[1] == glyphOf(b))
                        k = at[1].x() - at[0].x() - advanceOf(a);
                }
            }
            return k;
        }

        // The line's glyphs and their distances from its start, appended; its width, or none when the
        // line is left to Qt's shaping.
        std::optional<double> glyphLine(const QString& line, QVarLengthArray<quint32, 64>& glyphs,
                                        QVarLengthArray<double, 64>& offsets) const {
            const qsizetype from = glyphs.size();
            const auto refuse = [&] {
                glyphs.resize(from);
                offsets.resize(from);
                return std::nullopt;
            };
            // Qt leaves trailing spaces out of an aligned line's width.
            if (line.isEmpty() || isSpace(line.back().unicode())) return refuse();
            double x = 0;
            for (qsizetype i = 0; i < line.size(); ++i) {
                const char16_t u = line[i].unicode();
                if (!drawnOneToOne(u)) return refuse();
                const quint32 g = glyphOf(u);
                if (g == kNoGlyph) return refuse();
                glyphs.append(g);
                offsets.append(x);
                x += advanceOf(u);
                if (i + 1 < line.size()) {
                    const char16_t next = line[i + 1].unicode();
                    if (!drawnOneToOne(next)) return refuse();
                    const double k = kern(u, next);
                    if (std::isnan(k)) return refuse();
                    x += k;
                }
            }
            return x;
        }

        // An upper bound of the line's width on the device from its characters' own advances, for lines of
        // plain Latin characters, where kerning only ever narrows a pair by a little; none for any other
        // line. Measuring a whole line shapes it, which costs as much as drawing it.
        std::optional<double> plainWidth(const QString& line) const {
            double w = 0;
            for (QChar c : line) {
                const char16_t u = c.unicode();
                if (u >= kPlainChars) return std::nullopt;
                w += advanceOf(u);
            }
            return w;
        }
    };

    // The text's font, made on the painter's device the first time it is asked for.
    const Font& find(QPainter& p, const PreparedText& t) {
        for (const Font& f : fonts_)
            if (f.size == t.fontSize && f.bold == t.bold && f.italic == t.italic && f.family == t.fontFamily) return f;
        p.setFont(detail::reportFont(t.fontFamily, t.fontSize, t.bold, t.italic));
        current_ = &fonts_.emplace_back(Font{t.fontFamily, t.fontSize, t.bold, t.italic, p.font(),
                                             QFontMetricsF(p.font(), p.device()), p.device(),
                                             QRawFont::fromFont(p.font())});
        return *current_;
    }
    // Sets the font on the painter for Qt's own drawing of a line.
    void set(QPainter& p, const Font& f) {
        if (current_ == &f) return;
        p.setFont(f.font);
        current_ = &f;
    }
    // Someone else set the painter's font.
    void forget() { current_ = nullptr; }

private:
    std::deque<Font> fonts_;
    const Font* current_ = nullptr;
};

// The frame lines of a page's texts, stroked together for each pen: a pen set and a stroke of its own for
// every cell made a PDF page several times longer, and slower to write and to compress. Neighbouring cells
// share their edges, and a row's edges run on in the next cell's: lines on one row or column that touch or
// overlap are stroked as one, which covers exactly what the pieces covered with the pen's square ends.
class FrameLines {
public:
    void add(const QColor& color, double widthMm, const QLineF& line) {
        for (Group& g : groups_)
            if (g.widthMm == widthMm && g.color == color) {
                g.lines.push_back(line);
                return;
            }
        groups_.push_back({color, widthMm, {line}});
    }
    void draw(QPainter& p, const Scale& s) {
        for (Group& g : groups_) {
            p.setPen(penMm(g.color, g.widthMm, s));
            const std::vector<QLineF> joined = join(g.lines);
            p.drawLines(joined.data(), static_cast<int>(joined.size()));
        }
        groups_.clear();
    }

private:
    struct Group {
        QColor color;
        double widthMm;
        std::vector<QLineF> lines;
    };

    // Coordinates closer than this (in device pixels) are one: the same edge reached by two sums of sizes.
    static constexpr double kSame = 1e-3;

    static std::vector<QLineF> join(const std::vector<QLineF>& lines) {
        // A straight piece along `along` at `across`, from `from` to `to`.
        struct Piece {
            double across, from, to;
        };
        std::vector<Piece> across[2];  // horizontal, vertical
        std::vector<QLineF> out;
        for (const QLineF& l : lines) {
            if (std::abs(l.y1() - l.y2()) < kSame)
                across[0].push_back({l.y1(), std::min(l.x1(), l.x2()), std::max(l.x1(), l.x2())});
            else if (std::abs(l.x1() - l.x2()) < kSame)
                across[1].push_back({l.x1(), std::min(l.y1(), l.y2()), std::max(l.y1(), l.y2())});
            else
                out.push_back(l);
        }
        for (int v = 0; v < 2; ++v) {
            std::vector<Piece>& pieces = across[v];
            std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
                return a.across != b.across ? a.across < b.across : a.from < b.from;
            });
            for (size_t i = 0; i < pieces.size();) {
                Piece run = pieces[i];
                size_t j = i + 1;
                for (; j < pieces.size() && pieces[j].across - run.across < kSame && pieces[j].from <= run.to + kSame; ++j)
                    run.to = std::max(run.to, pieces[j].to);
                out.push_back(v == 0 ? QLineF(run.from, run.across, run.to, run.across)
                                     : QLineF(run.across, run.from, run.across, run.to));
                i = j;
            }
        }
        return out;
    }

    std::vector<Group> groups_;
};

// The glyph lines of a page, drawn as one run for each font and colour: a PDF page holds one text object
// for each run rather than one for every cell.
class GlyphLines {
public:
    void add(const DeviceFonts::Font& font, const QColor& color, const quint32* glyphs, const double* offsets,
             qsizetype count, const QPointF& origin) {
        Run* run = nullptr;
        for (Run& r : runs_)
            if (r.font == &font && r.color == color) run = &r;
        if (!run) run = &runs_.emplace_back(Run{&font, color, {}, {}});
        for (qsizetype i = 0; i < count; ++i) {
            run->glyphs.append(glyphs[i]);
            run->positions.append(QPointF(origin.x() + offsets[i], origin.y()));
        }
    }
    void draw(QPainter& p) {
        for (const Run& r : runs_) {
            QGlyphRun run;
            run.setRawFont(r.font->raw);
            run.setGlyphIndexes(r.glyphs);
            run.setPositions(r.positions);
            p.setPen(r.color);
            p.drawGlyphRun(QPointF(0, 0), run);
        }
        runs_.clear();
    }

private:
    struct Run {
        const DeviceFonts::Font* font;
        QColor color;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    std::vector<Run> runs_;
};

// What a page's texts leave to be drawn after them, in the order it is drawn: their glyphs, then their
// frames. It is drawn before a filled cell, which covers what came before it, so the layering stays as
// laid out.
struct Pending {
    GlyphLines glyphs;
    FrameLines frames;
    void draw(QPainter& p, const Scale& s) {
        glyphs.draw(p);
        frames.draw(p, s);
    }
};

void drawText(QPainter& p, const PreparedText& t, const Scale& s, DeviceFonts& fonts, Pending& pending) {
    const QRectF box = s(t.rectMm);
    if (t.fillColor.isValid()) {
        pending.draw(p, s);
        p.fillRect(box, t.fillColor);
    }

    if (!t.lines.isEmpty()) {
        const DeviceFonts::Font& deviceFont = fonts.find(p, t);
        const double block = t.lines.size() * t.lineHeightMm;
        double top = t.rectMm.top();
        if (t.alignment & Qt::AlignBottom) top = t.rectMm.bottom() - block;
        else if (t.alignment & Qt::AlignVCenter) top = t.rectMm.top() + (t.rectMm.height() - block) / 2;
        const Qt::Alignment h = t.alignment & Qt::AlignHorizontal_Mask;
        const double left = t.rectMm.left() + t.paddingMm, width = t.rectMm.width() - 2 * t.paddingMm;
        const QFont& font = deviceFont.font;
        // Where Qt's drawing of one line in the middle of its target puts the baseline.
        const double ascent = deviceFont.ascent, lineHeight = ascent + deviceFont.descent;

        // Lines were broken by measuring at print resolution; a screen's metrics can make one that fitted
        // a few percent wider than its cell, and then it is drawn that little narrower rather than cut. A
        // line that did not fit as measured (a clipped text longer than its cell) keeps its width and is
        // cut at the cell. The width it was laid out with is measured only for the few lines that need it.
        struct Line {
            QRectF target;
            int stretch;
            qsizetype glyphsFrom = -1, glyphCount = 0;  // its glyphs, when it is drawn from them
            double width = 0;
        };
        QVarLengthArray<Line, 4> lines;
        QVarLengthArray<quint32, 64> glyphs;
        QVarLengthArray<double, 64> offsets;
        const bool alignedAsQt = h == 0 || h == Qt::AlignLeft || h == Qt::AlignRight || h == Qt::AlignHCenter;
        // Cutting at the cell costs a saved state and a clip path per text on a PDF page, so it is set only
        // for a text that does not fit its cell.
        bool cut = block > t.rectMm.height() + 1e-6 || width < 0;
        for (int i = 0; i < t.lines.size(); ++i) {
            const QRectF target = s(QRectF(left, top + i * t.lineHeightMm, width, t.lineHeightMm));
            const qsizetype from = glyphs.size();
            const std::optional<double> exact = alignedAsQt ? deviceFont.glyphLine(t.lines[i], glyphs, offsets) : std::nullopt;
            if (exact && *exact <= target.width()) {
                lines.append({target, 100, from, glyphs.size() - from, *exact});
                continue;
            }
            glyphs.resize(from);
            offsets.resize(from);
            // A line well inside its cell by its characters' own advances is not measured whole.
            const std::optional<double> bound = exact ? exact : deviceFont.plainWidth(t.lines[i]);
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
        // A text cut at its cell is drawn here, inside its clip; the others' glyphs wait for the page's run.
        if (cut) {
            p.save();
            p.setClipRect(box, Qt::IntersectClip);
        }
        bool penSet = false;
        for (int i = 0; i < t.lines.size(); ++i) {
            const Line& l = lines[i];
            if (l.glyphsFrom >= 0) {
                double x = l.target.x();
                if (h == Qt::AlignRight) x += l.target.width() - l.width;
                else if (h == Qt::AlignHCenter) x += (l.target.width() - l.width) / 2;
                const QPointF origin(x, l.target.y() + (l.target.height() - lineHeight) / 2 + ascent);
                GlyphLines inClip;
                GlyphLines& into = cut ? inClip : pending.glyphs;
                into.add(deviceFont, t.textColor, glyphs.data() + l.glyphsFrom, offsets.data() + l.glyphsFrom,
                         l.glyphCount, origin);
                inClip.draw(p);
                continue;
            }
            if (!penSet) {
                p.setPen(t.textColor);
                penSet = true;
            }
            if (l.stretch < 100) {
                QFont narrower = font;
                narrower.setStretch(l.stretch);
                p.setFont(narrower);
                fonts.forget();
            } else {
                fonts.set(p, deviceFont);
            }
            p.drawText(l.target, int(h | Qt::AlignVCenter) | Qt::TextSingleLine | Qt::TextDontClip, t.lines[i]);
        }
        if (cut) {
            p.restore();
            fonts.forget();
        }
    }

    if (t.frameSides != NoFrame && t.frameWidthMm > 0) {
        const QRectF& r = t.rectMm;
        const auto side = [&](const QPointF& a, const QPointF& b) {
            pending.frames.add(t.frameColor, t.frameWidthMm, QLineF(s(a), s(b)));
        };
        if (t.frameSides & FrameLeft) side(r.topLeft(), r.bottomLeft());
        if (t.frameSides & FrameTop) side(r.topLeft(), r.topRight());
        if (t.frameSides & FrameRight) side(r.topRight(), r.bottomRight());
        if (t.frameSides & FrameBottom) side(r.bottomLeft(), r.bottomRight());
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

// One page; `fonts` may be shared by the pages of one device, so that each line shape is learnt once.
void renderPage(const PreparedPage& pg, QPainter& painter, DeviceFonts& fonts) {
    QPaintDevice* device = painter.device();
    const Scale s{device->logicalDpiX() / 25.4, device->logicalDpiY() / 25.4};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const PreparedBox& b : pg.boxes) drawBox(painter, b, s);
    Pending pending;
    fonts.forget();
    for (const PreparedText& t : pg.texts) drawText(painter, t, s, fonts, pending);
    pending.draw(painter, s);
    for (const PreparedLine& l : pg.lines) {
        painter.setPen(penMm(l.color, l.widthMm, s));
        painter.drawLine(s(l.fromMm), s(l.toMm));
    }
    painter.restore();
}

}  // namespace

void PreparedReport::render(QPainter& painter, int pageIndex) const {
    DeviceFonts fonts;
    renderPage(page(pageIndex), painter, fonts);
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
bool paintPdf(const PreparedReport& report, QPdfWriter& writer, const QString& creator,
              const std::function<void()>& afterEachPage = {}) {
    writer.setResolution(600);
    writer.setPageLayout(pageLayout(report.pageSetup()));
    writer.setTitle(report.title());
    writer.setCreator(creator);
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    DeviceFonts fonts;
    for (int i = 0; i < report.pageCount(); ++i) {
        if (i > 0) writer.newPage();
        renderPage(report.page(i), painter, fonts);
        if (afterEachPage) afterEachPage();
    }
    return painter.end();
}

}  // namespace

void PreparedReport::exportPdf(const QString& fileName) const { exportPdf(fileName, {}); }

void PreparedReport::exportPdf(const QString& fileName, const std::function<void()>& afterEachPage) const {
    QPdfWriter writer(fileName);
    if (!paintPdf(*this, writer, QCoreApplication::applicationName(), afterEachPage) || !QFileInfo(fileName).isFile())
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
    DeviceFonts fonts;
    for (int i = from; i <= to; ++i) {
        if (i > from) printer.newPage();
        renderPage(page(i - 1), painter, fonts);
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
