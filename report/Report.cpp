/*
 * Holds the report layout that a program builds from bands, data and variables, and turns it into
 * finished pages. Report::prepare() hands itself to a Preparer, which first compiles the bands'
 * texts into pieces, so that a name it cannot resolve fails before the first page, then walks the
 * rows. place() evaluates a band, starts a new page if it does not fit, puts it at y_ and moves y_
 * down. These steps share the current row, the page number, y_ and the running sums, so their
 * order decides what a text shows. The number of pages is filled in last.
 */
#include "Report.h"

#include <algorithm>
#include <cmath>

#include "Dataset.h"
#include "Money.h"
#include "PreparedReport.h"
#include "TextMetrics.h"

namespace vt::report {

namespace {

// Page numbers are known only when the whole report is laid out; until then a text carries these
// characters (from Unicode's private use area, which no field holds) where they go.
constexpr QChar kPageMark(0xE000);
constexpr QChar kTotalPagesMark(0xE001);
// Heights are added up in floating point; this tolerance, in millimetres, keeps a rounding error
// from moving a band that just fits to the next page.
constexpr double kEps = 1e-6;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The text a value shows without a format: money with two decimals, dates "yyyy/MM/dd".
QString plainText(const Value& v) {
    if (v.type() == Value::Type::Money) return qs(v.toMoney().toString(2));
    return qs(v.toString());
}

// Empty when the value is no amount: text counts when Money::parse() accepts it. formatted() then
// shows the value without the format.
std::optional<Money> asMoney(const Value& v) {
    switch (v.type()) {
        case Value::Type::Money:
        case Value::Type::Int:
        case Value::Type::Real: return v.toMoney();
        case Value::Type::Text: return Money::parse(v.toString());
        default: return std::nullopt;
    }
}

QString moneyText(Money m, const MoneyFormat& f) {
    if (f.blankWhenZero && m.isZero()) return {};
    const int decimals = std::clamp(f.decimals, 0, 4);
    return qs(f.grouped ? m.toGroupedString(decimals) : m.toString(decimals));
}

QString formatted(const Value& v, const std::optional<MoneyFormat>& f) {
    if (!f) return plainText(v);
    if (v.isNull()) return f->blankWhenZero ? QString() : moneyText(Money(), *f);
    if (auto m = asMoney(v)) return moneyText(*m, *f);
    return plainText(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Layout model

TextObject& Band::addText(const QRectF& rectMm, const QString& text) {
    TextObject& t = texts_.emplace_back();
    t.rectMm = rectMm;
    t.text = text;
    return t;
}

LineObject& Band::addLine(const QPointF& fromMm, const QPointF& toMm, double widthMm) {
    LineObject& l = lines_.emplace_back();
    l.fromMm = fromMm;
    l.toMm = toMm;
    l.widthMm = widthMm;
    return l;
}

LineObject& Band::addHLine(double yMm, double x1Mm, double x2Mm, double widthMm) {
    return addLine(QPointF(x1Mm, yMm), QPointF(x2Mm, yMm), widthMm);
}

BoxObject& Band::addBox(const QRectF& rectMm, double frameWidthMm) {
    BoxObject& b = boxes_.emplace_back();
    b.rectMm = rectMm;
    b.frameWidthMm = frameWidthMm;
    return b;
}

const TextObject* Band::findText(const QString& objectName) const {
    for (const TextObject& t : texts_)
        if (!objectName.isEmpty() && t.objectName.compare(objectName, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

Value RowContext::value(const QString& field) const { return lookup_(field); }

// A second call for the same object replaces the first text. The name is not checked here; run()
// does that once the hook has returned.
void RowContext::setText(const QString& objectName, const QString& text) {
    for (auto& [name, t] : overrides_)
        if (name.compare(objectName, Qt::CaseInsensitive) == 0) {
            t = text;
            return;
        }
    overrides_.emplace_back(objectName, text);
}

// Rows come either from `dataset` or, when that is null, from `count` and `rowValue`; the preparer
// tells the two apart by that pointer. For a dataset the count is asked for when the report is
// prepared.
struct Report::Source {
    Dataset* dataset = nullptr;
    QString alias;
    int count = 0;
    std::function<Value(int, const QString&)> rowValue;
};

Report::Report(QString name) : name_(std::move(name)) {}
Report::~Report() = default;

Band& Report::addBand(BandKind kind, double heightMm, const QString& groupField) {
    const bool group = kind == BandKind::GroupHeader || kind == BandKind::GroupFooter;
    if (group && groupField.isEmpty()) throw ReportError("a group band needs the field it breaks on");
    if (!group && !groupField.isEmpty()) throw ReportError("only group bands break on a field");
    if (band(kind, groupField)) throw ReportError("the report already has this band");
    // Each band is allocated on its own, so the returned reference stays valid when further bands
    // are added.
    bands_.push_back(std::make_unique<Band>(kind, heightMm, groupField));
    return *bands_.back();
}

Band* Report::band(BandKind kind, const QString& groupField) {
    for (auto& b : bands_)
        if (b->kind() == kind && b->groupField().compare(groupField, Qt::CaseInsensitive) == 0) return b.get();
    return nullptr;
}

void Report::setDataset(Dataset& ds, const QString& alias) {
    source_ = std::make_unique<Source>();
    // Only the address is kept: the dataset has to be alive whenever the report is prepared.
    // Calling setDataset() or setRows() again replaces the whole source.
    source_->dataset = &ds;
    source_->alias = alias.isEmpty() ? qs(ds.name()) : alias;
}

void Report::setRows(int count, std::function<Value(int, const QString&)> value) {
    source_ = std::make_unique<Source>();
    source_->count = std::max(0, count);
    source_->rowValue = std::move(value);
}

void Report::addDataset(const QString& alias, Dataset& ds) {
    for (auto& [a, d] : datasets_)
        if (a.compare(alias, Qt::CaseInsensitive) == 0) {
            d = &ds;
            return;
        }
    datasets_.emplace_back(alias, &ds);
}

void Report::setVariable(const QString& name, const Value& value) {
    setVariable(name, [value] { return value; });
}

// The function runs each time a text that names it is evaluated, which is twice for a band that
// has to move to the next page, so it must not count on one call per printing.
void Report::setVariable(const QString& name, std::function<Value()> compute) {
    for (auto& [n, f] : variables_)
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            f = std::move(compute);
            return;
        }
    variables_.emplace_back(name, std::move(compute));
}

// ---------------------------------------------------------------------------------------------------
// Preparation

class Preparer {
public:
    explicit Preparer(const Report& r) : r_(r) {}
    PreparedReport run();

private:
    // One piece of a text: a literal, or a placeholder resolved to where its value comes from.
    struct Piece {
        enum Kind { Literal, Page, TotalPages, Date, Time, Variable, RowField, DatasetField } kind = Literal;
        QString text;  // the literal, or the field name of a row field
        int index = -1;  // variable index, or field index in the dataset
        Dataset* dataset = nullptr;
    };
    // The font a text is laid out in and its line height, plain and bold (a row the hook makes bold), made
    // when a row first needs them rather than for every row.
    struct TextFont {
        QFont font;
        double lineHeightMm = 0;
        bool made = false;
    };
    struct CompiledText {
        const TextObject* object;
        std::vector<Piece> pieces;
        Piece sumOf;  // a RowField or DatasetField when the object sums
        bool sums = false;
        Money total;
        mutable TextFont fonts[2];
        const TextFont& fontFor(bool bold) const {
            TextFont& f = fonts[bold ? 1 : 0];
            if (!f.made) {
                f.font = detail::reportFont(object->fontFamily, object->fontSize, bold, object->isItalic);
                f.lineHeightMm = detail::lineHeightMm(f.font);
                f.made = true;
            }
            return f;
        }
    };
    struct CompiledBand {
        const Band* band = nullptr;
        std::vector<CompiledText> texts;
    };
    // The position in groups_ is the nesting level, outermost first. Header and footer are null
    // when the report has no such band.
    struct Group {
        QString field;
        Piece key;
        CompiledBand* header = nullptr;
        CompiledBand* footer = nullptr;
    };
    // A band evaluated for one printing: its objects relative to its top-left corner.
    struct Evaluated {
        double height = 0;
        std::vector<PreparedText> texts;
        std::vector<PreparedBox> boxes;
        std::vector<PreparedLine> lines;
    };

    Piece resolve(const QString& name) const;
    Piece resolveField(const QString& name) const;
    std::vector<Piece> compile(const QString& text) const;
    CompiledBand* compileBand(BandKind kind, const QString& field = {});
    Value fieldValue(const Piece& p) const;
    Value valueOf(const Piece& p) const;
    Value lookup(const QString& name) const;
    QString textOf(const CompiledText& t) const;
    Evaluated evaluate(const CompiledBand& b, const RowContext* row) const;

    int rowCount() const;
    Value keyAt(const Group& g, int row) const;
    void startPage();
    void endPage();
    bool headerOnThisPage() const { return pageNo_ > 1 || (pageHeader_ && pageHeader_->band->printOnFirstPage); }
    bool footerOnThisPage() const { return pageFooter_ && (pageNo_ > 1 || pageFooter_->band->printOnFirstPage); }
    double bottomLimit() const;
    void place(CompiledBand& b, const RowContext* row = nullptr, int rowIndex = -1);
    void put(const CompiledBand& b, const Evaluated& e, double x, double y, int rowIndex);
    void resetSums(CompiledBand& b);
    void addRowToSums();

    const Report& r_;
    const Report::Source* source_ = nullptr;
    std::vector<std::unique_ptr<CompiledBand>> compiled_;
    CompiledBand *title_ = nullptr, *pageHeader_ = nullptr, *data_ = nullptr, *summary_ = nullptr,
                 *pageFooter_ = nullptr;
    std::vector<Group> groups_;
    QString date_, time_;

    // 0-based; -1 until the row loop starts, and row fields give an empty Value until then. After
    // the loop it stays at the last row, which the summary and the last page footer can read.
    int currentRow_ = -1;
    std::vector<PreparedPage> pages_;
    int pageNo_ = 0;
    double y_ = 0;
    bool pageHasBody_ = false;  // something beyond the title and page header is on the page
};

// A name with a dot is tried as a dataset given to addDataset(), then as the data band's own
// alias. With rows from setRows(), a dotted name such as "Customer.Name" that matches no dataset
// goes to the callback whole. A dataset's unknown field throws; a callback's field cannot be
// checked here.
Preparer::Piece Preparer::resolveField(const QString& name) const {
    Piece p;
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        const QString alias = name.left(dot).trimmed(), field = name.mid(dot + 1).trimmed();
        Dataset* ds = nullptr;
        for (auto& [a, d] : r_.datasets_)
            if (a.compare(alias, Qt::CaseInsensitive) == 0) ds = d;
        if (!ds && source_ && source_->dataset && source_->alias.compare(alias, Qt::CaseInsensitive) == 0) {
            // The data band's own dataset, named: read it as a row field so that peeking works.
            return resolveField(field);
        }
        if (ds) {
            const int idx = ds->fieldIndex(field.toStdString());
            if (idx < 0) throw ReportError(("dataset " + alias + " has no field " + field).toStdString());
            p.kind = Piece::DatasetField;
            p.dataset = ds;
            p.index = idx;
            return p;
        }
        if (!source_ || source_->dataset)
            throw ReportError(("the report knows no dataset " + alias).toStdString());
    }
    if (!source_) throw ReportError(("the report has no data rows for the field " + name).toStdString());
    p.kind = Piece::RowField;
    p.text = name;
    if (source_->dataset) {
        p.index = source_->dataset->fieldIndex(name.toStdString());
        if (p.index < 0) throw ReportError(("the data band's dataset has no field " + name).toStdString());
    }
    return p;
}

// Built-in names win over variables, and variables over fields, so a variable called Date is never
// reached. Blanks around the name do not matter, nor does the case of built-in names and
// variables.
Preparer::Piece Preparer::resolve(const QString& rawName) const {
    const QString name = rawName.trimmed();
    auto is = [&](const char* s) { return name.compare(QLatin1String(s), Qt::CaseInsensitive) == 0; };
    Piece p;
    // Layouts written for the older engine spell the page number "Page#"; both spellings are understood.
    if (is("Page") || is("Page#")) p.kind = Piece::Page;
    else if (is("TotalPages") || is("TotalPages#")) p.kind = Piece::TotalPages;
    else if (is("Date")) p.kind = Piece::Date;
    else if (is("Time")) p.kind = Piece::Time;
    else {
        for (size_t i = 0; i < r_.variables_.size(); ++i)
            if (r_.variables_[i].first.compare(name, Qt::CaseInsensitive) == 0) {
                p.kind = Piece::Variable;
                p.index = static_cast<int>(i);
                return p;
            }
        return resolveField(name);
    }
    return p;
}

// "Page [Page] of [TotalPages]" becomes four pieces: the literal "Page ", Page, the literal " of "
// and TotalPages. A bracket that is never closed is plain text, together with all that follows it.
std::vector<Preparer::Piece> Preparer::compile(const QString& text) const {
    std::vector<Piece> pieces;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('['), pos);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open + 1);
        if (open < 0 || close < 0) {
            pieces.push_back(Piece{Piece::Literal, text.mid(pos), -1, nullptr});
            break;
        }
        if (open > pos) pieces.push_back(Piece{Piece::Literal, text.mid(pos, open - pos), -1, nullptr});
        pieces.push_back(resolve(text.mid(open + 1, close - open - 1)));
        pos = close + 1;
    }
    return pieces;
}

// Null when the report has no such band. A band compiled here also joins compiled_, which is how
// addRowToSums() finds its sums.
Preparer::CompiledBand* Preparer::compileBand(BandKind kind, const QString& field) {
    const Band* band = nullptr;
    for (auto& b : r_.bands_)
        if (b->kind() == kind && b->groupField().compare(field, Qt::CaseInsensitive) == 0) band = b.get();
    if (!band) return nullptr;
    auto cb = std::make_unique<CompiledBand>();
    cb->band = band;
    for (const TextObject& t : band->texts()) {
        CompiledText ct{&t, compile(t.text), {}, false, {}, {}};
        if (!t.sumField.isEmpty()) {
            ct.sums = true;
            ct.sumOf = resolveField(t.sumField);
        }
        cb->texts.push_back(std::move(ct));
    }
    compiled_.push_back(std::move(cb));
    return compiled_.back().get();
}

Value Preparer::fieldValue(const Piece& p) const {
    if (p.kind == Piece::DatasetField) {
        // recNo() counts from 1 and valueAt() from 0. An additional dataset is read where its
        // cursor stands; with no current record the value is empty.
        const int rec = p.dataset->recNo();
        return rec > 0 ? p.dataset->valueAt(rec - 1, p.index) : Value();
    }
    if (currentRow_ < 0) return Value();  // before the first row or with no rows at all
    if (source_->dataset) return source_->dataset->valueAt(currentRow_, p.index);
    return source_->rowValue(currentRow_, p.text);
}

Value Preparer::valueOf(const Piece& p) const {
    switch (p.kind) {
        case Piece::Literal: return Value(p.text.toStdString());
        case Piece::Page: return Value(pageNo_);
        // The mark and not a number: a hook that asks for TotalPages gets a character that turns
        // into the count once it is in a text.
        case Piece::TotalPages: return Value(QString(kTotalPagesMark).toStdString());
        case Piece::Date: return Value(date_.toStdString());
        case Piece::Time: return Value(time_.toStdString());
        case Piece::Variable: return r_.variables_[p.index].second();
        case Piece::RowField:
        case Piece::DatasetField: return fieldValue(p);
    }
    return Value();
}

Value Preparer::lookup(const QString& name) const { return valueOf(resolve(name)); }

QString Preparer::textOf(const CompiledText& t) const {
    if (t.sums) return moneyText(t.total, t.object->moneyFormat.value_or(MoneyFormat{}));
    QString s;
    for (const Piece& p : t.pieces) {
        if (p.kind == Piece::Literal) s += p.text;
        else if (p.kind == Piece::Page) s += QString::number(pageNo_);
        else if (p.kind == Piece::TotalPages) s += kTotalPagesMark;
        else s += formatted(valueOf(p), t.object->moneyFormat);
    }
    return s;
}

// Works in two passes: the first breaks the texts into lines and finds the height the band needs,
// the second stretches what reaches the bottom. It changes no sums and no position, so place() can
// evaluate a band again.
Preparer::Evaluated Preparer::evaluate(const CompiledBand& b, const RowContext* row) const {
    Evaluated e;
    const double nominal = b.band->heightMm();
    struct Laid {
        PreparedText text;
        bool grows;
    };
    std::vector<Laid> laid;
    double needed = nominal;
    for (const CompiledText& ct : b.texts) {
        const TextObject& o = *ct.object;
        QString s;
        // A flag and not a test for empty text, since the hook may blank a cell by setting an
        // empty string.
        bool overridden = false;
        if (row && !o.objectName.isEmpty())
            for (auto& [name, text] : row->overrides())
                if (name.compare(o.objectName, Qt::CaseInsensitive) == 0) {
                    s = text;
                    overridden = true;
                }
        if (!overridden) s = textOf(ct);

        PreparedText pt;
        pt.objectName = o.objectName;
        pt.rectMm = o.rectMm;
        pt.fontFamily = o.fontFamily;
        pt.fontSize = o.fontSize;
        pt.bold = o.isBold || (row && row->bold);
        pt.italic = o.isItalic;
        pt.alignment = o.alignment;
        pt.textColor = o.textColor;
        pt.frameSides = o.frameSides;
        pt.frameWidthMm = o.frameWidthMm;
        pt.frameColor = o.frameColor;
        pt.fillColor = o.fillColor;
        pt.paddingMm = o.paddingMm;
        const TextFont& font = ct.fontFor(pt.bold);
        pt.lineHeightMm = font.lineHeightMm;
        pt.lines = detail::breakLines(s, font.font, o.rectMm.width() - 2 * o.paddingMm, o.wordWrap);
        const double block = pt.lines.size() * pt.lineHeightMm;
        if (o.canGrow) {
            // Three lines of 4 mm in a cell at the top of a 6 mm band need 12 mm, so the band
            // grows by 6.
            needed = std::max(needed, o.rectMm.top() + block);
        } else if (block > o.rectMm.height() + kEps && pt.lines.size() > 1) {
            // A cell that cannot grow shows the lines that fit, and always the first.
            const int fit = std::max(1, static_cast<int>(std::floor(o.rectMm.height() / pt.lineHeightMm + kEps)));
            pt.lines = pt.lines.mid(0, fit);
        }
        laid.push_back({std::move(pt), o.canGrow});
    }

    // A band that grows takes the cells that reach its bottom with it, so that the frames of a row line up.
    const double delta = needed - nominal;
    auto reachesBottom = [&](double bottom) { return bottom >= nominal - 0.01; };
    e.height = needed;
    for (Laid& l : laid) {
        QRectF& r = l.text.rectMm;
        // In a band that grows from 6 to 12 mm, a cell ending at 6 gets 6 mm more and one ending
        // at 4 is not stretched with it.
        if (delta > kEps && reachesBottom(r.bottom())) r.setHeight(r.height() + delta);
        if (l.grows) r.setHeight(std::max(r.height(), l.text.lines.size() * l.text.lineHeightMm));
        e.texts.push_back(std::move(l.text));
    }
    for (const BoxObject& bo : b.band->boxes()) {
        PreparedBox pb{bo.rectMm, bo.frameWidthMm, bo.frameColor, bo.fillColor, bo.cornerRadiusMm};
        if (delta > kEps && reachesBottom(pb.rectMm.bottom())) pb.rectMm.setHeight(pb.rectMm.height() + delta);
        e.boxes.push_back(pb);
    }
    for (const LineObject& lo : b.band->lines()) {
        PreparedLine pl{lo.fromMm, lo.toMm, lo.widthMm, lo.color};
        if (delta > kEps) {
            // Each end moves by itself: a vertical rule down to the bottom gets longer, a
            // horizontal one on the bottom moves down whole.
            if (reachesBottom(pl.fromMm.y())) pl.fromMm.ry() += delta;
            if (reachesBottom(pl.toMm.y())) pl.toMm.ry() += delta;
        }
        e.lines.push_back(pl);
    }
    return e;
}

int Preparer::rowCount() const {
    if (!source_) return 0;
    return source_->dataset ? source_->dataset->recordCount() : source_->count;
}

// For the data band's rows this reads by row number and leaves the cursor and currentRow_ alone,
// so that run() can look at the next row while this one is still current.
Value Preparer::keyAt(const Group& g, int row) const {
    if (g.key.kind == Piece::DatasetField) return fieldValue(g.key);
    if (source_->dataset) return source_->dataset->valueAt(row, g.key.index);
    return source_->rowValue(row, g.key.text);
}

// The room for bands can differ by page, since the footer may be absent on page 1. A4 with a 10 mm
// bottom margin and an 8 mm footer gives 297 - 10 - 8 = 279.
double Preparer::bottomLimit() const {
    const PageSetup& ps = r_.page;
    double limit = ps.paperHeightMm() - ps.bottomMm;
    if (footerOnThisPage()) limit -= pageFooter_->band->heightMm();
    return limit;
}

void Preparer::put(const CompiledBand& b, const Evaluated& e, double x, double y, int rowIndex) {
    PreparedPage& page = pages_.back();
    const QPointF at(x, y);
    page.bands.push_back(PreparedBand{b.band->kind(), b.band->groupField(), rowIndex,
                                      QRectF(x, y, r_.page.printableWidthMm(), e.height)});
    for (PreparedBox box : e.boxes) {
        box.rectMm.translate(at);
        page.boxes.push_back(box);
    }
    for (PreparedText t : e.texts) {
        t.rectMm.translate(at);
        page.texts.push_back(std::move(t));
    }
    for (PreparedLine l : e.lines) {
        l.fromMm += at;
        l.toMm += at;
        page.lines.push_back(l);
    }
}

void Preparer::startPage() {
    pages_.emplace_back();
    ++pageNo_;
    y_ = r_.page.topMm;
    pageHasBody_ = false;
    if (pageNo_ == 1 && title_) place(*title_);
    // place() has set the flag for the title. It is cleared here and after the header, so that
    // these two do not count as body: otherwise a band too tall for any page would first leave a
    // page behind that holds nothing else.
    pageHasBody_ = false;
    if (pageHeader_ && headerOnThisPage()) place(*pageHeader_);
    pageHasBody_ = false;
}

void Preparer::endPage() {
    if (!footerOnThisPage()) return;
    const Evaluated e = evaluate(*pageFooter_, nullptr);
    // Page footers sit on the bottom margin; one that grows, grows upwards.
    const double y = r_.page.paperHeightMm() - r_.page.bottomMm - e.height;
    put(*pageFooter_, e, r_.page.leftMm, y, -1);
    // The sums start again from zero, so a sum in a page footer covers the rows printed since the
    // last footer.
    resetSums(*pageFooter_);
}

void Preparer::place(CompiledBand& b, const RowContext* row, int rowIndex) {
    Evaluated e = evaluate(b, row);
    // With the limit at 279, a 6 mm band at 275 would end at 281 and goes to the next page. On a
    // page without body it is printed where it stands, however tall, so one call makes at most one
    // break.
    if (pageHasBody_ && y_ + e.height > bottomLimit() + kEps) {
        endPage();
        startPage();
        e = evaluate(b, row);  // [Page] may have changed
    }
    // Added only now, so that a row that moves to the next page is missing from the footer of the
    // page just closed. run() passes a row only for the data band, so headers and footers add
    // nothing.
    if (row) addRowToSums();
    put(b, e, r_.page.leftMm, y_, rowIndex);
    y_ += e.height;
    pageHasBody_ = true;
    // A band's sums start anew each time it is printed, which makes a group footer's sum the
    // group's total.
    resetSums(b);
}

void Preparer::resetSums(CompiledBand& b) {
    for (CompiledText& t : b.texts) t.total = Money();
}

// Each summing text keeps its own total. With amounts 100 and 50 in one group and 30 in the next,
// the group footers print 150 and 30, the summary 180.
void Preparer::addRowToSums() {
    for (auto& cb : compiled_)
        for (CompiledText& t : cb->texts)
            if (t.sums) t.total += fieldValue(t.sumOf).toMoney();
}

PreparedReport Preparer::run() {
    source_ = r_.source_.get();
    const QDateTime now = r_.printTime_.isValid() ? r_.printTime_ : QDateTime::currentDateTime();
    date_ = now.toString(QStringLiteral("yyyy/MM/dd"));
    time_ = now.toString(QStringLiteral("hh:mm"));

    title_ = compileBand(BandKind::ReportTitle);
    pageHeader_ = compileBand(BandKind::PageHeader);
    data_ = compileBand(BandKind::MasterData);
    summary_ = compileBand(BandKind::Summary);
    pageFooter_ = compileBand(BandKind::PageFooter);
    // The order in which group fields first appear among the bands, by header or footer, is their
    // nesting, outermost first.
    for (auto& b : r_.bands_) {
        if (b->kind() != BandKind::GroupHeader && b->kind() != BandKind::GroupFooter) continue;
        auto it = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) {
            return g.field.compare(b->groupField(), Qt::CaseInsensitive) == 0;
        });
        if (it == groups_.end()) {
            if (!source_) throw ReportError("a group band needs the report's data rows");
            Group g;
            g.field = b->groupField();
            g.key = resolveField(g.field);
            groups_.push_back(g);
            it = groups_.end() - 1;
        }
    }
    for (Group& g : groups_) {
        g.header = compileBand(BandKind::GroupHeader, g.field);
        g.footer = compileBand(BandKind::GroupFooter, g.field);
    }
    struct CursorGuard {
        Dataset* ds;
        int saved;
        explicit CursorGuard(Dataset* d) : ds(d), saved(d ? d->recNo() : 0) {
            if (ds) ds->disableControls();
        }
        // Runs on an exception too, such as one from the hook. The cursor is put back before the
        // controls are enabled again; without a current record at the start it is left alone.
        ~CursorGuard() {
            if (!ds) return;
            if (saved > 0) ds->setRecNo(saved);
            ds->enableControls();
        }
    } guard(source_ ? source_->dataset : nullptr);

    // Comes before the first row, so the title and the first page header find row fields empty,
    // and a report without rows still has one page.
    startPage();
    const int n = data_ ? rowCount() : 0;
    Dataset* ds = source_ ? source_->dataset : nullptr;
    if (ds && n > 0) ds->first();
    const size_t levels = groups_.size();
    std::vector<QString> keys(levels);
    for (int i = 0; i < n; ++i) {
        currentRow_ = i;
        // Headers of the groups this row opens: at the first row all of them, later from the outermost
        // group whose key changed inward.
        size_t from = levels;
        // The loop runs on after the first change, because keys has to be brought up to date at
        // every level. With groups Country and City, a new City gives from = 1 and only its
        // header; a new Country gives 0 and both headers, even if the City's text is the same.
        for (size_t l = 0; l < levels; ++l) {
            const QString k = qs(keyAt(groups_[l], i).toString());
            if (i == 0 || (from == levels && k != keys[l])) from = std::min(from, l);
            keys[l] = k;
        }
        if (from < levels) {
            // Keep a group's header with its first row.
            double together = data_->band->heightMm();
            for (size_t l = from; l < levels; ++l)
                if (groups_[l].header) together += groups_[l].header->band->heightMm();
            // An 8 mm header and a 6 mm row at 268 would end at 282, past a limit of 279, so both
            // go to the next page. The heights are the nominal ones, before any growing.
            if (pageHasBody_ && y_ + together > bottomLimit() + kEps) {
                endPage();
                startPage();
            }
            for (size_t l = from; l < levels; ++l)
                if (groups_[l].header) place(*groups_[l].header);
        }

        RowContext row(i, [this](const QString& name) { return lookup(name); });
        // The hook runs after the group headers are placed and before the row is; what it sets
        // holds for this row alone, as the context is new each time.
        if (r_.onBeforeRow) r_.onBeforeRow(row);
        for (auto& [name, text] : row.overrides())
            if (!data_->band->findText(name))
                throw ReportError(("the data band has no text object " + name).toStdString());
        // A hidden row adds nothing to the sums either, but it still opens and closes its groups.
        if (row.visible) place(*data_, &row, i);

        // Footers of the groups that end with this row, innermost first, while the row is still current.
        size_t closes = levels;
        // After the last row all groups close; otherwise the outermost group whose key differs in
        // the next row closes, with all inside it.
        if (i + 1 >= n) closes = 0;
        else
            for (size_t l = 0; l < levels; ++l)
                if (qs(keyAt(groups_[l], i + 1).toString()) != keys[l]) {
                    closes = l;
                    break;
                }
        // Counts down without going below zero: with two levels and closes at 0 it visits 1, then
        // 0; with closes at 2 it visits none.
        for (size_t l = levels; l-- > closes;)
            if (groups_[l].footer) place(*groups_[l].footer);
        if (ds) ds->next();
    }
    if (summary_) place(*summary_);
    endPage();

    const int total = static_cast<int>(pages_.size());
    const QString totalText = QString::number(total);
    // Lines were broken with the one-character mark in them and are not broken again here. Texts
    // the hook set are covered as well.
    for (PreparedPage& p : pages_)
        for (PreparedText& t : p.texts)
            for (QString& line : t.lines) line.replace(kTotalPagesMark, totalText);
    return PreparedReport(r_.name(), r_.title(), r_.page, std::move(pages_));
}

PreparedReport Report::prepare() const { return Preparer(*this).run(); }

}  // namespace vt::report
