#pragma once
#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Value.h"

namespace vt {
class Dataset;
}

namespace vt::report {

class PreparedReport;

// A layout that cannot be prepared: an unknown placeholder, a field the data source lacks, a band twice.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Orientation { Portrait, Landscape };

// Always A4; every length of a layout is in millimetres.
struct PageSetup {
    Orientation orientation = Orientation::Portrait;
    double leftMm = 10, topMm = 10, rightMm = 10, bottomMm = 10;

    double paperWidthMm() const { return orientation == Orientation::Portrait ? 210.0 : 297.0; }
    double paperHeightMm() const { return orientation == Orientation::Portrait ? 297.0 : 210.0; }
    double printableWidthMm() const { return paperWidthMm() - leftMm - rightMm; }
};

enum class BandKind { ReportTitle, PageHeader, GroupHeader, MasterData, GroupFooter, Summary, PageFooter };

// Sides of a frame, to be or-ed together.
enum FrameSide { NoFrame = 0, FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

// How a text object shows amounts. Every placeholder value that reads as money (a money, a number, or a
// text holding one) is written with these decimals; texts that are no amount are left as they are.
struct MoneyFormat {
    int decimals = 2;
    bool grouped = false;        // "1,234.50" rather than "1234.50"
    bool blankWhenZero = false;  // zero and NULL print nothing; otherwise NULL prints as zero
};

// A text cell. Its text may hold placeholders: "[Field]" (a field of the data band's row, or a variable),
// "[Dataset.Field]" (a field of a dataset the report knows by that name, at its current row) and the
// system variables [Page], [TotalPages], [Date] ("yyyy/MM/dd") and [Time] ("hh:mm"); names are matched
// without regard to case. The setters return the object so that a layout reads as one line per cell.
class TextObject {
public:
    QString objectName;
    QRectF rectMm;  // relative to the band's top-left corner
    QString text;
    QString fontFamily = QStringLiteral("Arial");
    double fontSize = 10;  // points
    bool isBold = false;
    bool isItalic = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;  // otherwise one line per text line, clipped to the rectangle
    bool canGrow = false;   // the rectangle, and its band, grow to show every line
    int frameSides = NoFrame;
    double frameWidthMm = 0.2;
    QColor frameColor = Qt::black;
    QColor fillColor;  // invalid: transparent
    QColor textColor = Qt::black;
    double paddingMm = 0.5;  // left and right, inside the frame
    std::optional<MoneyFormat> moneyFormat;
    QString sumField;  // when set, the object shows the sum of this money field over the printed rows

    TextObject& name(const QString& n) { objectName = n; return *this; }
    // Shows one field of the data band's row ("Debiet") or of a named dataset ("Firma.Naam").
    TextObject& field(const QString& f) { text = QLatin1Char('[') + f + QLatin1Char(']'); return *this; }
    TextObject& font(const QString& family, double size) { fontFamily = family; fontSize = size; return *this; }
    TextObject& size(double points) { fontSize = points; return *this; }
    TextObject& bold(bool on = true) { isBold = on; return *this; }
    TextObject& italic(bool on = true) { isItalic = on; return *this; }
    TextObject& align(Qt::Alignment a) { alignment = a; return *this; }
    TextObject& left() { return hAlign(Qt::AlignLeft); }
    TextObject& center() { return hAlign(Qt::AlignHCenter); }
    TextObject& right() { return hAlign(Qt::AlignRight); }
    TextObject& wrap(bool on = true) { wordWrap = on; return *this; }
    TextObject& grow(bool on = true) { canGrow = on; return *this; }
    TextObject& frame(int sides = FrameAll, double widthMm = 0.2) { frameSides = sides; frameWidthMm = widthMm; return *this; }
    TextObject& fill(const QColor& c) { fillColor = c; return *this; }
    TextObject& color(const QColor& c) { textColor = c; return *this; }
    TextObject& padding(double mm) { paddingMm = mm; return *this; }
    TextObject& money(MoneyFormat f = {}) { moneyFormat = f; return *this; }
    // Sums a money field over the printed rows, exactly: in a group footer the rows of its group, in the
    // summary every row, in the page footer the rows of its page. Shown with the money format (two
    // decimals unless one was set).
    TextObject& sum(const QString& f) { sumField = f; return *this; }

private:
    TextObject& hAlign(Qt::Alignment h) { alignment = (alignment & ~Qt::AlignHorizontal_Mask) | h; return *this; }
};

// A straight rule between two points of its band.
struct LineObject {
    QPointF fromMm, toMm;
    double widthMm = 0.2;
    QColor color = Qt::black;
};

// A rectangle, square or with rounded corners, outlined and/or filled.
struct BoxObject {
    QRectF rectMm;
    double frameWidthMm = 0.2;  // 0: no outline
    QColor frameColor = Qt::black;
    QColor fillColor;           // invalid: transparent
    double cornerRadiusMm = 0;
};

class Band {
public:
    Band(BandKind kind, double heightMm, QString groupField = {})
        : kind_(kind), heightMm_(heightMm), groupField_(std::move(groupField)) {}

    BandKind kind() const { return kind_; }
    double heightMm() const { return heightMm_; }
    // The field a group band breaks on: a new group starts where its value (as text) changes.
    const QString& groupField() const { return groupField_; }

    // Page header and page footer: false leaves the first page without them.
    bool printOnFirstPage = true;

    TextObject& addText(const QRectF& rectMm, const QString& text = {});
    LineObject& addLine(const QPointF& fromMm, const QPointF& toMm, double widthMm = 0.2);
    // A rule across the band, `yMm` below its top, from `x1Mm` to `x2Mm`.
    LineObject& addHLine(double yMm, double x1Mm, double x2Mm, double widthMm = 0.2);
    BoxObject& addBox(const QRectF& rectMm, double frameWidthMm = 0.2);

    const std::deque<TextObject>& texts() const { return texts_; }
    const std::deque<LineObject>& lines() const { return lines_; }
    const std::deque<BoxObject>& boxes() const { return boxes_; }
    const TextObject* findText(const QString& objectName) const;

private:
    BandKind kind_;
    double heightMm_;
    QString groupField_;
    // Deques: a reference handed out by add...() stays valid while further objects are added.
    std::deque<TextObject> texts_;
    std::deque<LineObject> lines_;
    std::deque<BoxObject> boxes_;
};

// What the per-row hook sees and may change for one row of the data band.
class RowContext {
public:
    int index() const { return index_; }  // 0-based position in the data source
    // A field of the row ("Debiet") or of a named dataset ("Firma.Naam"); throws ReportError if unknown.
    Value value(const QString& field) const;
    QString text(const QString& field) const { return QString::fromStdString(value(field).toString()); }

    bool visible = true;  // false: the row is not printed and not summed
    bool bold = false;    // true: every text of the row is bold
    // Prints `text` as it stands (no placeholders) in the data band's text object of that name.
    void setText(const QString& objectName, const QString& text);
    const std::vector<std::pair<QString, QString>>& overrides() const { return overrides_; }

private:
    friend class Preparer;
    RowContext(int index, std::function<Value(const QString&)> lookup) : index_(index), lookup_(std::move(lookup)) {}
    int index_;
    std::function<Value(const QString&)> lookup_;
    std::vector<std::pair<QString, QString>> overrides_;
};

// A banded report layout: bands of the kinds above, a data source for the data band (a dataset or an
// in-memory list of rows), datasets and variables the texts refer to, and a hook run before each row.
//
// Preparing walks the data source once from its first row to its end, lays the bands out on pages
// (a band that does not fit below the last one starts a new page) and fills in the page numbers once the
// page count is known.
class Report {
public:
    explicit Report(QString name = {});
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // The name gives the default file name of an export; the title (the name unless set) is the
    // preview's caption and the PDF's title.
    const QString& name() const { return name_; }
    void setName(const QString& n) { name_ = n; }
    QString title() const { return title_.isEmpty() ? name_ : title_; }
    void setTitle(const QString& t) { title_ = t; }

    PageSetup page;

    // One band of each kind except the group bands, of which there is a header and/or footer per field.
    // Groups nest in the order their first band was added: the first is the outermost.
    Band& addBand(BandKind kind, double heightMm, const QString& groupField = {});
    Band* band(BandKind kind, const QString& groupField = {});
    const std::vector<std::unique_ptr<Band>>& bands() const { return bands_; }

    // The data band's rows: the dataset's visible rows from first to eof (its cursor is put back where it
    // was afterwards), known in texts also by its name (`alias`, or the dataset's own name).
    void setDataset(Dataset& ds, const QString& alias = {});
    // ... or `count` rows whose fields `value(row, field)` returns.
    void setRows(int count, std::function<Value(int row, const QString& field)> value);
    // A dataset that texts refer to as "[Alias.Field]", read at its current row (a heading record).
    void addDataset(const QString& alias, Dataset& ds);
    // "[name]" in a text: a fixed value, or one computed each time the text is printed.
    void setVariable(const QString& name, const Value& value);
    void setVariable(const QString& name, std::function<Value()> compute);

    // Runs before each row of the data band is printed.
    std::function<void(RowContext&)> onBeforeRow;

    // The print time that [Date] and [Time] show; now when not set.
    void setPrintTime(const QDateTime& t) { printTime_ = t; }

    // Lays the report out; throws ReportError for a layout that refers to unknown names.
    PreparedReport prepare() const;

private:
    friend class Preparer;
    struct Source;
    QString name_, title_;
    std::vector<std::unique_ptr<Band>> bands_;
    std::unique_ptr<Source> source_;
    std::vector<std::pair<QString, Dataset*>> datasets_;
    std::vector<std::pair<QString, std::function<Value()>>> variables_;
    QDateTime printTime_;
};

}  // namespace vt::report
