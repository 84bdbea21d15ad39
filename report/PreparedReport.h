#pragma once

#include <functional>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

#include "Report.h"

class QIODevice;
class QPainter;
class QPrinter;
class QWidget;

namespace vt::report {

// A text as it is printed: its lines already broken, its placeholders filled in, in page millimetres
// (from the paper's top-left corner). Lines are broken once, when the report is prepared, so that the
// preview, the printer and the PDF show the same lines whatever their resolution.
struct PreparedText {
    QString objectName;
    QRectF rectMm;
    QStringList lines;
    double lineHeightMm = 0;
    QString fontFamily;
    double fontSize = 10;
    bool bold = false;
    bool italic = false;
    Qt::Alignment alignment;
    QColor textColor;
    int frameSides = NoFrame;
    double frameWidthMm = 0;
    QColor frameColor;
    QColor fillColor;
    double paddingMm = 0;

    QString text() const { return lines.join(QLatin1Char('\n')); }
};

struct PreparedLine {
    QPointF fromMm, toMm;
    double widthMm = 0;
    QColor color;
};

struct PreparedBox {
    QRectF rectMm;
    double frameWidthMm = 0;
    QColor frameColor;
    QColor fillColor;
    double cornerRadiusMm = 0;
};

// Where one band was printed; `row` is the data source's row for the data band, else -1.
struct PreparedBand {
    BandKind kind;
    QString groupField;
    int row = -1;
    QRectF rectMm;
};

struct PreparedPage {
    std::vector<PreparedBand> bands;
    std::vector<PreparedBox> boxes;
    std::vector<PreparedText> texts;
    std::vector<PreparedLine> lines;
};

// A report laid out on its pages, ready to be drawn any number of times.
class PreparedReport {
public:
    PreparedReport() = default;
    PreparedReport(QString name, QString title, PageSetup page, std::vector<PreparedPage> pages)
        : name_(std::move(name)), title_(std::move(title)), page_(page), pages_(std::move(pages)) {}

    const QString& name() const { return name_; }
    const QString& title() const { return title_; }
    const PageSetup& pageSetup() const { return page_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    const PreparedPage& page(int index) const { return pages_.at(index); }
    const std::vector<PreparedPage>& pages() const { return pages_; }

    // Draws one page with the paper's top-left corner at the painter's origin, at the resolution of the
    // painter's device (any transformation the painter carries applies on top).
    void render(QPainter& painter, int pageIndex) const;
    // One page as a white picture at `dpi` dots per inch.
    QImage renderImage(int pageIndex, double dpi) const;

    // Writes every page to a PDF file at 600 dpi, its texts as real text. Throws ReportError when the
    // file cannot be written.
    void exportPdf(const QString& fileName) const;
    // The same, calling `afterEachPage` once each page is written (a window lets its event loop turn there).
    void exportPdf(const QString& fileName, const std::function<void()>& afterEachPage) const;
    // The same document, written to `device` (opened for writing if it is not open yet). It reads nothing
    // but the prepared pages, so it may run on another thread while this report is shown; `creator` is
    // the program named in the document.
    void writePdf(QIODevice& device, const QString& creator) const;
    // Prints the pages of the printer's page range (all when it has none) on that printer.
    void print(QPrinter& printer) const;
    // Asks for a printer in the platform's print dialog and prints there; false when it was cancelled.
    bool print(QWidget* parent) const;

private:
    QString name_, title_;
    PageSetup page_;
    std::vector<PreparedPage> pages_;
};

}  // namespace vt::report
