/*
 * Connects Dataset objects to Qt widgets: a grid, a line edit, a check box, a label and a
 * navigator that follow the current record. A DataSource listens to its dataset and passes events
 * on as signals; DatasetModel turns them into model updates for the grid, and FieldLink hands them
 * to the other controls. Changes go back through DataSource::beginEdit, which brings the dataset
 * into an editing state before a field is set. Calls that may fail run under guarded, which shows
 * the error and reports false, so callers can restore what was on screen.
 */
#include "DataControls.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include "Dialogs.h"
#include "Errors.h"
#include "Forms.h"

namespace vt {

// Returns true only if the action ran to its end. Exceptions that do not derive from
// std::exception pass through.
bool guarded(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const Abort&) {
        // Abort is the silent way out: code here throws it when the dataset has refused a step,
        // and no message box appears. It is caught ahead of std::exception so that it never
        // reaches that branch.
        return false;
    } catch (const std::exception& e) {
        messageDlg(QString::fromStdString(e.what()), MsgType::Error, Buttons::Ok);
        return false;
    }
}

namespace {

// Decides which grid cells are aligned to the right.
bool isNumeric(FieldKind k) {
    return k == FieldKind::Integer || k == FieldKind::Double || k == FieldKind::Money || k == FieldKind::AutoNumber;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ------------------------------------------------------------------------------------------ DataSource

DataSource::DataSource(QObject* parent, const QString& name) : QObject(parent) { setObjectName(name); }

// The listener captures this source, so it must be gone before the source is; a dataset still set
// here has to be alive at this point.
DataSource::~DataSource() {
    if (dataset_) dataset_->removeListener(listener_);
}

// Moves the one listener from the old dataset to the new one. Null detaches the source, and
// setting the same dataset again does nothing and sends no signal.
void DataSource::setDataset(Dataset* dataset) {
    if (dataset == dataset_) return;
    if (dataset_) dataset_->removeListener(listener_);
    dataset_ = dataset;
    listener_ = 0;
    if (dataset_) listener_ = dataset_->addListener([this](Dataset&, DatasetEvent e) { emit datasetEvent(e); });
    // Sent last, so receivers that read dataset() in reply already find the new one.
    emit datasetReplaced();
}

// Returns true only when the dataset is in an editing state afterwards. One already being edited
// or inserted passes at once, even with autoEdit_ off.
bool DataSource::beginEdit() {
    if (!active()) return false;
    if (editing(*dataset_)) return true;
    if (!autoEdit_ || dataset_->readOnly()) return false;
    // Stays false when edit() throws, so an error that has been reported also counts as a refusal.
    bool edited = false;
    guarded([&] { edited = dataset_->edit(); });
    return edited && editing(*dataset_);
}

// ------------------------------------------------------------------------------------------- edit masks

EditMask translateEditMask(const QString& mask) {
    // Rewrites a mask in Qt's letters. For example, "000/000;0;_" has the body "000/000", does not
    // save literals and has the blank "_"; its inputMask becomes "999/999;_".
    EditMask out;
    QString body = mask;
    QChar blank = QLatin1Char('_');
    // "mask;save;blank": the last two sections, when there, say whether literals are saved and which
    // character stands for a blank.
    QStringList parts = mask.split(QLatin1Char(';'));
    // The sections are taken from the end, so a semicolon inside the mask survives: "a;b;0;_"
    // leaves the body "a;b". An empty last section makes the blank a space.
    if (parts.size() >= 3) {
        blank = parts.last().isEmpty() ? QLatin1Char(' ') : parts.last().at(0);
        out.saveLiterals = parts.at(parts.size() - 2) != QLatin1String("0");
        parts.removeLast();
        parts.removeLast();
        body = parts.join(QLatin1Char(';'));
    } else if (parts.size() == 2) {
        out.saveLiterals = parts.at(1) != QLatin1String("0");
        body = parts.at(0);
    }

    QString q;
    // Characters with a meaning in a Qt mask. The default branch puts a backslash before them so
    // that they stay literals: D becomes "\D".
    static const QString qtSpecial = QStringLiteral("AaNnXx90Dd#HhBb><!;\\[]{}");
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        switch (c.unicode()) {
            case '!': break;  // "trim leading blanks" has no counterpart; the value is trimmed anyway
            case '\\':
                // Takes the next character along as a literal and skips it; a backslash at the
                // very end is dropped.
                if (i + 1 < body.size()) q += QLatin1Char('\\') + body.at(++i);
                break;
            case '<':
                // "<>" has to be recognised as a pair here, or its ">" would be read next as the
                // switch to upper case.
                if (i + 1 < body.size() && body.at(i + 1) == QLatin1Char('>')) {
                    q += QLatin1Char('!');  // case conversion off
                    ++i;
                } else {
                    q += QLatin1Char('<');
                }
                break;
            case '>': q += QLatin1Char('>'); break;
            // The mask's letters mean other things to Qt: required and optional swap for digits.
            case '0': q += QLatin1Char('9'); break;  // digit, required
            case '9': q += QLatin1Char('0'); break;  // digit, optional
            case '#': q += QLatin1Char('#'); break;  // digit or sign, optional
            case 'L': q += QLatin1Char('A'); break;  // letter, required
            case 'l': q += QLatin1Char('a'); break;  // letter, optional
            case 'A': q += QLatin1Char('N'); break;  // letter or digit, required
            case 'a': q += QLatin1Char('n'); break;  // letter or digit, optional
            case 'C': q += QLatin1Char('X'); break;  // any character, required
            case 'c': q += QLatin1Char('x'); break;  // any character, optional
            case '_': q += QLatin1Char(' '); break;  // a blank as literal
            default:
                if (qtSpecial.contains(c)) q += QLatin1Char('\\');
                q += c;
        }
    }
    // Qt takes the character after the semicolon as the blank, so it is appended even when the
    // source mask named none.
    out.inputMask = q + QLatin1Char(';') + blank;
    return out;
}

// Returns the text unchanged when literals are saved. Otherwise only the input positions are kept
// and the result is trimmed: "100/001" under "999/999" gives "100001".
QString maskedValue(const QString& text, const EditMask& mask) {
    if (mask.saveLiterals) return text;
    // Walk the input mask beside the text: positions of literals are left out.
    static const QString inputChars = QStringLiteral("AaNnXx90Dd#HhBb");
    // Cuts at the last semicolon, since an escaped one may stand earlier in the mask.
    const QString m = mask.inputMask.left(mask.inputMask.lastIndexOf(QLatin1Char(';')));
    QString out;
    int pos = 0;
    for (int i = 0; i < m.size() && pos < text.size(); ++i) {
        const QChar c = m.at(i);
        // Case switches take up no place in the text, so pos stays where it is.
        if (c == QLatin1Char('>') || c == QLatin1Char('<') || c == QLatin1Char('!')) continue;
        // An escaped literal is two characters in the mask but one in the text: i moves twice,
        // counting the loop's own step, and pos once.
        if (c == QLatin1Char('\\')) {
            ++i;
            ++pos;
            continue;
        }
        if (inputChars.contains(c)) out += text.at(pos);
        ++pos;
    }
    return out.trimmed();
}

// -------------------------------------------------------------------------------------------- the model

DatasetModel::DatasetModel(QObject* parent) : QAbstractTableModel(parent) {}

Dataset* DatasetModel::dataset() const { return source_ ? source_->dataset() : nullptr; }

void DatasetModel::setDataSource(DataSource* source) {
    if (link_) disconnect(link_);
    source_ = source;
    if (source_) {
        link_ = connect(source_, &DataSource::datasetEvent, this, &DatasetModel::onDatasetEvent);
        connect(source_, &DataSource::datasetReplaced, this, [this] { onDatasetEvent(DatasetEvent::Opened); });
    }
    // Handled like an opening, so columns and rows are rebuilt at once; with a null source the
    // table becomes empty.
    onDatasetEvent(DatasetEvent::Opened);
}

// An empty list stands for all fields of the open dataset; resolveColumns fills them in.
void DatasetModel::setColumns(const QList<GridColumn>& columns) {
    beginResetModel();
    userColumns_ = columns;
    resolveColumns();
    rows_ = countRows();
    endResetModel();
}

// No value changes, but the signal makes views ask again. It needs a first and a last cell, hence
// the test for an empty table.
void DatasetModel::setReadOnly(bool on) {
    readOnly_ = on;
    if (rowCount() && columnCount()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Rebuilds columns_ and the parallel fields_, which maps a grid column to a field index. It
// changes the number of columns, so callers keep it between beginResetModel and endResetModel.
void DatasetModel::resolveColumns() {
    Dataset* ds = dataset();
    // Starts from the caller's list each time, so captions and fields filled in below do not leak
    // into userColumns_ and outlive the dataset they came from.
    columns_ = userColumns_;
    if (columns_.isEmpty() && ds && ds->active()) {
        for (int f = 0; f < ds->fieldCount(); ++f) columns_.append(GridColumn{qs(ds->fieldInfo(f).name), {}, 0, false, {}, {}});
    }
    // -1 means no field. While the dataset is closed all columns stay that way, and their cells
    // read as empty.
    fields_.assign(static_cast<size_t>(columns_.size()), -1);
    for (int c = 0; c < columns_.size(); ++c) {
        if (columns_[c].caption.isEmpty()) columns_[c].caption = columns_[c].fieldName;
        if (ds && ds->active()) fields_[c] = ds->fieldIndex(columns_[c].fieldName.toStdString());
    }
}

// A record being inserted gets an extra row at the end: three records show as four rows, the new
// one at index 3.
int DatasetModel::countRows() const {
    Dataset* ds = dataset();
    if (!ds || !ds->active()) return 0;
    return ds->recordCount() + (ds->state() == DatasetState::Insert ? 1 : 0);
}

int DatasetModel::fieldOfColumn(int column) const {
    return column >= 0 && column < static_cast<int>(fields_.size()) ? fields_[column] : -1;
}

// recNo counts from 1 and grid rows from 0, so record 5 is row 4. During an insert the row is the
// extra one after the last record; -1 means no current row.
int DatasetModel::datasetRow() const {
    Dataset* ds = dataset();
    if (!ds || !ds->active()) return -1;
    if (ds->state() == DatasetState::Insert) return ds->recordCount();
    return ds->recNo() - 1;
}

bool DatasetModel::isInsertRow(int row) const {
    Dataset* ds = dataset();
    return ds && ds->active() && ds->state() == DatasetState::Insert && row == ds->recordCount();
}

// Compares the dataset's new row count with the stored rows_, which views have been working with,
// and picks the smallest update that fits. The order matters: first the rows, then the row
// indicator, then the signal to the grid.
void DatasetModel::onDatasetEvent(DatasetEvent event) {
    const int rows = countRows();
    switch (event) {
        // The fields themselves may be different now, so columns are resolved again along with the
        // rows.
        case DatasetEvent::Opened:
        case DatasetEvent::Closed:
        case DatasetEvent::DataChanged:
            beginResetModel();
            resolveColumns();
            rows_ = rows;
            endResetModel();
            break;
        case DatasetEvent::StateChanged:
        case DatasetEvent::FieldChanged:
            // Starting or ending an insert changes the row count, for example from 3 to 4, and is
            // announced as a reset. With the same count only the current row is repainted.
            if (rows != rows_) {
                beginResetModel();
                rows_ = rows;
                endResetModel();
            } else if (int r = datasetRow(); r >= 0 && r < rows_ && !columns_.isEmpty()) {
                emit dataChanged(index(r, 0), index(r, static_cast<int>(columns_.size()) - 1));
            }
            break;
        // Moving the cursor changes no cell; the indicator update below is all it needs.
        case DatasetEvent::Scrolled: break;
    }
    // The row indicator moves with the cursor and shows the state.
    const int now = datasetRow();
    // The old indicator row may have vanished in a reset just above, so it is checked against the
    // new count.
    if (indicatorRow_ >= 0 && indicatorRow_ < rows_) emit headerDataChanged(Qt::Vertical, indicatorRow_, indicatorRow_);
    if (now >= 0 && now < rows_) emit headerDataChanged(Qt::Vertical, now, now);
    indicatorRow_ = now;
    // Sent after the model is consistent again: DBGrid answers it by selecting a row, which must
    // already exist.
    emit datasetEventHandled(event);
}

// A table has no child rows, so a valid parent gets 0.
int DatasetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// With forEdit the plain value is returned for an editor, otherwise the formatted one. An unmapped
// column or a closed dataset gives an empty text.
QString DatasetModel::cellText(int row, int field, bool forEdit) const {
    Dataset* ds = dataset();
    if (!ds || !ds->active() || field < 0) return {};
    // The row being edited or inserted shows its edit buffer.
    if ((ds->state() == DatasetState::Edit && row == ds->recNo() - 1) || isInsertRow(row)) {
        Field f = ds->field(field);
        return qs(forEdit ? f.asString() : f.displayText());
    }
    // rows_ is a stored count, so the row is checked against the dataset's present one before a
    // value is fetched.
    if (row >= ds->recordCount()) return {};
    return qs(forEdit ? ds->valueAt(row, field).toString() : ds->displayTextAt(row, field));
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    const int field = fieldOfColumn(index.column());
    switch (role) {
        case Qt::DisplayRole: return cellText(index.row(), field, false);
        case Qt::EditRole: return cellText(index.row(), field, true);
        case Qt::TextAlignmentRole: {
            Dataset* ds = dataset();
            // Numeric fields line up on the right so that their digits stand below each other; an
            // unmapped column falls through to the left.
            if (ds && field >= 0 && isNumeric(ds->fieldInfo(field).kind))
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        }
        default: return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columns_.size() ? QVariant(columns_[section].caption) : QVariant();
    Dataset* ds = dataset();
    if (!ds || section != datasetRow()) return QString();
    switch (ds->state()) {
        case DatasetState::Insert: return QStringLiteral("*");
        case DatasetState::Edit: return QStringLiteral("I");
        default: return QStringLiteral("\u25B6");
    }
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Dataset* ds = dataset();
    const int field = fieldOfColumn(index.column());
    // Any one of these keeps the cell selectable but closed to editing: the grid, the dataset or
    // the column is read-only, or the column has no field.
    if (readOnly_ || !ds || field < 0 || ds->readOnly() || columns_[index.column()].readOnly) return f;
    // Calculated and auto-number fields are not for the user to fill in, whatever the column says.
    if (ds->isCalculatedField(field) || ds->fieldInfo(field).kind == FieldKind::AutoNumber) return f;
    return f | Qt::ItemIsEditable;
}

// Writes an editor's text into the dataset's edit buffer; posting the record is left to leaveRow
// or the navigator. False means nothing was accepted, and any error has already been shown.
bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable)) return false;
    Dataset* ds = dataset();
    const int field = fieldOfColumn(index.column());
    if (!ds || !ds->active() || field < 0) return false;
    const int row = index.row();
    const QString text = value.toString();
    // An editor closed without a change leaves the row alone.
    if (text == cellText(row, field, true)) return true;
    return guarded([&] {
        // The edit applies to the current record, so the dataset first moves to the cell's row:
        // row 4 becomes record 5. During an insert it moves for any other row, since the insert
        // row is the current one then.
        if (!isInsertRow(row) && (ds->state() == DatasetState::Insert || row + 1 != ds->recNo())) ds->setRecNo(row + 1);
        // Both refusals end through Abort, so setData returns false without a second message.
        if (!source_->beginEdit()) throw Abort();
        if (!ds->field(field).setString(text.toStdString())) throw Abort();
    });
}

// --------------------------------------------------------------------------------------- painting cells

namespace {

// A grid shows far fewer cells or texts; past this many the kept ones are dropped and laid out again.
constexpr qsizetype kMostLaidOutCells = 4096;

// The states in which the style draws more than a cell's text: a highlight, a focus frame, an open editor.
constexpr QStyle::State kStyledStates{QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_Editing |
                                      QStyle::State_MouseOver};

// Row in the upper 32 bits, column in the lower: row 2, column 3 gives 0x0000000200000003. The
// casts through quint32 stop a negative column from spreading its sign into the row half.
quint64 cellKey(int row, int column) {
    return (static_cast<quint64>(static_cast<quint32>(row)) << 32) | static_cast<quint32>(column);
}

int rowOfKey(quint64 key) { return static_cast<int>(static_cast<quint32>(key >> 32)); }

// Text laid out in lines of `width`, one below the other, as the style lays out an item's text.
void layOutLines(QTextLayout& layout, const QTextOption& option, int width) {
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    // createLine returns an invalid line once the text is used up; an unwrapped text without
    // breaks ends after one.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
}

}  // namespace

// Painting reuses laid-out cells by position, so each model change has to drop those it makes
// stale. A data change names its rows; resets and moved, added or removed rows and columns shift
// positions, so they clear everything. texts_ is keyed by content and needs none of this.
GridCellDelegate::GridCellDelegate(QAbstractItemModel* model, QObject* parent) : QStyledItemDelegate(parent) {
    if (!model) return;
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { forgetRows(from.row(), to.row()); });
    const auto forgetAll = [this] { cells_.clear(); };
    connect(model, &QAbstractItemModel::modelReset, this, forgetAll);
    connect(model, &QAbstractItemModel::layoutChanged, this, forgetAll);
    connect(model, &QAbstractItemModel::rowsInserted, this, forgetAll);
    connect(model, &QAbstractItemModel::rowsRemoved, this, forgetAll);
    connect(model, &QAbstractItemModel::rowsMoved, this, forgetAll);
    connect(model, &QAbstractItemModel::columnsInserted, this, forgetAll);
    connect(model, &QAbstractItemModel::columnsRemoved, this, forgetAll);
    connect(model, &QAbstractItemModel::columnsMoved, this, forgetAll);
}

void GridCellDelegate::forgetRows(int first, int last) {
    // An invalid index has row -1; without a usable range everything is dropped.
    if (first < 0 || last < first) {
        cells_.clear();
        return;
    }
    for (auto it = cells_.begin(); it != cells_.end();) {
        const int row = rowOfKey(it.key());
        // erase returns the following entry, so the iterator moves on only in the other branch.
        if (row >= first && row <= last) it = cells_.erase(it);
        else ++it;
    }
}

// Prepares one cell for paint. The fields copied first are those that paint compares later to see
// whether the entry still fits; the text comes from texts_, which cells with the same text and
// look share.
GridCellDelegate::LaidOutCell GridCellDelegate::layOut(const QStyleOptionViewItem& option,
                                                       const QModelIndex& index) const {
    LaidOutCell cell;
    cell.size = option.rect.size();
    cell.font = option.font;
    // Taken from the option as passed in, before initStyleOption adds to its copy; paint compares
    // with the same untouched option.
    cell.features = option.features;
    cell.style = option.widget ? option.widget->style() : QApplication::style();
    cell.direction = option.direction;
    cell.elide = option.textElideMode;
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const bool decorated =
        opt.features & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration);
    const bool coloured = opt.backgroundBrush.style() != Qt::NoBrush || opt.palette != option.palette;
    // Check marks, icons and colours of a cell's own are left to the style: the cell is returned
    // without plain set, and paint then takes the ordinary way.
    if (decorated || coloured) return cell;
    // Plain without any glyph runs, so paint returns having drawn nothing.
    if (opt.text.isEmpty()) {
        cell.text.plain = true;
        return cell;
    }
    const QStyle* style = cell.style;
    // Holds all that layOutText reads, so equal keys can share one layout. The margin is the
    // style's focus-frame margin plus one pixel.
    TextKey key{opt.text,
                cell.size,
                opt.font,
                static_cast<int>(opt.displayAlignment),
                style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1,
                (opt.features & QStyleOptionViewItem::WrapText) != 0,
                opt.direction,
                opt.textElideMode};
    auto it = texts_.constFind(key);
    if (it == texts_.cend()) {
        // Emptied before the insert, so the new entry is kept and its iterator stays valid.
        if (texts_.size() >= kMostLaidOutCells) texts_.clear();
        it = texts_.insert(key, layOutText(key));
    }
    cell.text = *it;
    return cell;
}

// Depends on the key alone, which is what makes its result reusable. A result without plain tells
// paint to let the style draw the text.
GridCellDelegate::LaidOutText GridCellDelegate::layOutText(const TextKey& key) {
    LaidOutText out;
    if (key.text.contains(QLatin1Char('\n')) || key.text.contains(QChar::LineSeparator)) return out;
    // The text inside the style's margins, cut with an ellipsis when it does not fit, placed by the
    // cell's alignment: where and how the style draws an item's text.
    const QRect textRect = QRect(QPoint(0, 0), key.size).adjusted(key.margin, 0, -key.margin, 0);
    const auto alignment = Qt::Alignment::fromInt(key.alignment);
    QTextOption textOption;
    // ManualWrap breaks only where the text itself does, so a text that is too wide stays on one
    // line and can be cut below.
    textOption.setWrapMode(key.wraps ? QTextOption::WordWrap : QTextOption::ManualWrap);
    textOption.setTextDirection(key.direction);
    textOption.setAlignment(QStyle::visualAlignment(key.direction, alignment));
    QTextLayout layout(key.text, key.font);
    layOutLines(layout, textOption, textRect.width());
    const QRect placed =
        QStyle::alignedRect(Qt::LeftToRight, alignment, layout.boundingRect().size().toSize(), textRect);
    // Only the top comes from the placed rectangle: the layout has already aligned its line across
    // the full width, and using the placed x would shift it twice.
    out.origin = QPointF(textRect.x(), placed.top());
    if (layout.lineCount() != 1 || layout.lineAt(0).naturalTextWidth() > textRect.width()) {
        // Text wrapped over more lines than the cell shows is placed and cut by the style.
        if (key.wraps || layout.lineCount() != 1) return out;
        // Shortened with an ellipsis and laid out again, since the lines of the first layout
        // belong to the old text.
        layout.setText(QFontMetrics(key.font).elidedText(key.text, key.elide, textRect.width()));
        layOutLines(layout, textOption, textRect.width());
    }
    out.plain = true;
    out.runs = layout.glyphRuns();
    QRectF inked;
    for (const QGlyphRun& run : out.runs) inked |= run.boundingRect();
    // True when the ink, with one pixel to spare all round, stays within the cell; paint can then
    // do without clipping.
    out.inside =
        QRectF(QPointF(0, 0), QSizeF(key.size)).contains(inked.translated(out.origin).adjusted(-1, -1, 1, 1));
    return out;
}

// Draws ordinary cells from stored glyphs and hands the rest to the base class. The first paint of
// a cell lays it out; later ones draw straight away while size, font, features, style, direction
// and elide mode are the same.
void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if ((option.state & kStyledStates) || !index.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const quint64 key = cellKey(index.row(), index.column());
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    auto it = cells_.find(key);
    if (it == cells_.end() || it->size != option.rect.size() || it->features != option.features ||
        it->style != style || it->direction != option.direction || it->elide != option.textElideMode ||
        it->font != option.font) {
        // The whole store is dropped at the limit; the cells on screen refill it as they are
        // painted.
        if (cells_.size() >= kMostLaidOutCells) cells_.clear();
        it = cells_.insert(key, layOut(option, index));
    }
    // This outcome is stored too, so a cell the style must draw is not examined again at each
    // paint.
    if (!it->text.plain) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    if (it->text.runs.isEmpty()) return;
    // The colour is chosen at each paint and not stored, so a window that loses focus changes its
    // text colour without a new layout.
    QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active)) group = QPalette::Inactive;
    const QPointF at = QPointF(option.rect.topLeft()) + it->text.origin;
    // Clipping is set only where glyphs would reach into a neighbouring cell, which spares most
    // cells the save and restore.
    if (!it->text.inside) {
        painter->save();
        painter->setClipRect(option.rect);
    }
    const QPen pen = painter->pen();
    painter->setPen(option.palette.color(group, QPalette::Text));
    for (const QGlyphRun& run : it->text.runs) painter->drawGlyphRun(at, run);
    // Cells drawn without save() must hand the painter back with the pen it came with.
    painter->setPen(pen);
    if (!it->text.inside) painter->restore();
}

// ---------------------------------------------------------------------------------------------- the grid

namespace {

// Edits pick-list columns with an editable drop-down and masked columns through their mask.
class GridDelegate : public GridCellDelegate {
public:
    explicit GridDelegate(DatasetModel* model, QObject* parent) : GridCellDelegate(model, parent), model_(model) {}

    // A pick list comes before a mask when a column has both; columns with neither get the base
    // class's editor.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const GridColumn* col = column(index);
        if (col && !col->pickList.isEmpty()) {
            auto* combo = new QComboBox(parent);
            // The list is a suggestion: other values can be typed as well.
            combo->setEditable(true);
            combo->addItems(col->pickList);
            return combo;
        }
        if (col && !col->editMask.isEmpty()) {
            auto* edit = new QLineEdit(parent);
            edit->setInputMask(translateEditMask(col->editMask).inputMask);
            return edit;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // Sets the text and not an index, so a stored value that is not in the list is shown
            // too.
            combo->setCurrentText(text);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // Goes through DatasetModel::setData, which moves to the row and starts the edit.
            model->setData(index, combo->currentText());
            return;
        }
        const GridColumn* col = column(index);
        if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && col && !col->editMask.isEmpty()) {
            const EditMask mask = translateEditMask(col->editMask);
            // Nothing typed into the mask leaves only its literals: the field is cleared.
            const bool nothingTyped = maskedValue(edit->text(), {mask.inputMask, false}).isEmpty();
            const QString value = nothingTyped ? QString() : maskedValue(edit->text(), mask);
            model->setData(index, value);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    // Null for a column outside the list; callers then fall back to the base class.
    const GridColumn* column(const QModelIndex& index) const {
        const auto& cols = model_->columns();
        return index.column() >= 0 && index.column() < cols.size() ? &cols[index.column()] : nullptr;
    }
    DatasetModel* model_;
};

// The row indicator down the left of a grid. Its width is fixed, so its size hint takes that width instead
// of measuring the caption of every row each time the rows or the indicator change.
class RowIndicatorHeader : public QHeaderView {
public:
    explicit RowIndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
        // A header handed to a table view is not clickable unless told so, unlike the one the view
        // makes for itself.
        setSectionsClickable(true);
        setHighlightSections(true);
    }
    QSize sizeHint() const override {
        // Equal limits are the mark of setFixedWidth, which DBGrid calls after building the
        // header; until then the base class measures.
        if (minimumWidth() != maximumWidth()) return QHeaderView::sizeHint();
        return QSize(maximumWidth(), length());
    }
};

// The captions along the top of a grid. Every time the grid's rows are read anew (each document a window
// opens) the view measures every caption again for the header's height, laying out its text; a caption
// measures the same until its text, the header's font or its style changes, so each is measured once. The
// grid's model gives its captions as text alone (no size, font or picture of their own).
class ColumnHeader : public QHeaderView {
public:
    explicit ColumnHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override {
        if (!model()) return QHeaderView::sectionSizeFromContents(logicalIndex);
        // Polishing can change the font or style, so it has to happen before they are compared.
        ensurePolished();
        // Sizes hold for one style, font and sort-arrow setting; if one of these differs, all of
        // them are discarded.
        if (style() != measuredStyle_ || font() != measuredFont_ || isSortIndicatorShown() != measuredSorted_) {
            measured_.clear();
            measuredStyle_ = style();
            measuredFont_ = font();
            measuredSorted_ = isSortIndicatorShown();
        }
        const QString caption = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        // Keyed by caption and not by column, so columns with the same caption share one
        // measurement and a reordered grid keeps its sizes.
        auto it = measured_.constFind(caption);
        if (it == measured_.cend()) {
            if (measured_.size() >= 1024) measured_.clear();
            it = measured_.insert(caption, QHeaderView::sectionSizeFromContents(logicalIndex));
        }
        return *it;
    }

private:
    // Mutable because Qt asks for the size through a const method.
    mutable QHash<QString, QSize> measured_;
    mutable const QStyle* measuredStyle_ = nullptr;
    mutable QFont measuredFont_;
    mutable bool measuredSorted_ = false;
};

}  // namespace

DBGrid::DBGrid(QWidget* parent, const QString& name) : QTableView(parent), model_(new DatasetModel(this)) {
    setObjectName(name);
    // Both headers are in place before setModel, which passes the model on to them.
    setVerticalHeader(new RowIndicatorHeader(this));
    setHorizontalHeader(new ColumnHeader(this));
    setModel(model_);
    setItemDelegate(new GridDelegate(model_, this));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height follows the font: a font height of 16 gives rows of 22 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("WW")));
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Listens to the model and not to the data source, so it runs once the rows have been updated.
    // Widths are set again after the events that rebuild columns. A field change leaves the cursor
    // where it is, so the selection is not touched.
    connect(model_, &DatasetModel::datasetEventHandled, this, [this](DatasetEvent e) {
        if (e == DatasetEvent::Opened || e == DatasetEvent::Closed || e == DatasetEvent::DataChanged) applyWidths();
        if (e != DatasetEvent::FieldChanged) followDataset();
    });
}

void DBGrid::setDataSource(DataSource* source) {
    model_->setDataSource(source);
    applyWidths();
    followDataset();
}

void DBGrid::setColumns(const QList<GridColumn>& columns) {
    model_->setColumns(columns);
    applyWidths();
    followDataset();
}

void DBGrid::applyWidths() {
    // A width of 0 leaves the column at the size the view gives it.
    const auto& cols = model_->columns();
    for (int c = 0; c < cols.size(); ++c)
        if (cols[c].width > 0) setColumnWidth(c, cols[c].width);
}

// Moves the selection to the dataset's current row and keeps the column, or takes column 0 if
// nothing was selected. It is the counterpart of leaveRow, which moves the dataset to the
// selection.
void DBGrid::followDataset() {
    const int row = model_->datasetRow();
    if (row < 0 || row >= model_->rowCount()) return;
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    if (col >= model_->columnCount()) return;
    // Tells currentChanged that this move came from the dataset; otherwise it would queue leaveRow
    // for a move the user never made.
    following_ = true;
    setCurrentIndex(model_->index(row, col));
    scrollTo(currentIndex());
    following_ = false;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Moves within a row need no action, and while one leaveRow is queued further moves add none:
    // it reads the current row when it runs, so the last position counts.
    if (following_ || !current.isValid() || current.row() == previous.row() || leavePending_) return;
    // The dataset moves once the selection has settled: moving it posts an edit and rebuilds the rows.
    leavePending_ = true;
    QMetaObject::invokeMethod(this, &DBGrid::leaveRow, Qt::QueuedConnection);
}

// Settles the record being left, then moves the dataset to the selected row. If posting fails, the
// dataset stays put and followDataset brings the selection back to it.
void DBGrid::leaveRow() {
    leavePending_ = false;
    Dataset* ds = model_->dataset();
    const int row = currentIndex().row();
    // The selection may have returned to the dataset's row by the time this queued call runs; the
    // edit then simply goes on.
    if (!ds || !ds->active() || row < 0 || row == model_->datasetRow()) return;
    guarded([&] {
        // A new row left untouched is dropped rather than posted empty.
        if (ds->state() == DatasetState::Insert && !ds->modified())
            ds->cancel();
        else if (editing(*ds) && !ds->post())
            throw Abort();
        // Dropping a new record shortens the list, so the row is checked against the present
        // count; row 2 becomes record 3.
        if (row < ds->recordCount()) ds->setRecNo(row + 1);
    });
    followDataset();
}

// onKeyPress has the first say and can swallow a key. The grid's own keys follow, and the rest
// goes to the table view.
void DBGrid::keyPressEvent(QKeyEvent* event) {
    if (onKeyPress && onKeyPress(event)) return;
    Dataset* ds = model_->dataset();
    if (ds && ds->active()) {
        const bool canModify = !isReadOnly() && !ds->readOnly();
        // Without the keypad flag, Insert and the other keys work the same from the numeric
        // keypad.
        const auto mods = event->modifiers() & ~Qt::KeypadModifier;
        if (event->key() == Qt::Key_Insert && mods == Qt::NoModifier && canModify) {
            guarded([&] { ds->insert(); });
            return;
        }
        if (event->key() == Qt::Key_Delete && mods == Qt::ControlModifier && canModify) {
            guarded([&] {
                // A record being inserted can be removed even from an empty dataset, since it is
                // not counted yet.
                if (ds->state() == DatasetState::Insert || !ds->isEmpty()) ds->remove();
            });
            return;
        }
        // Outside an edit, Escape falls through to the view.
        if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier && editing(*ds)) {
            guarded([&] { ds->cancel(); });
            return;
        }
        // This also covers an empty grid: without a current index the row is -1, which equals 0 -
        // 1, so Down opens the first record.
        if (event->key() == Qt::Key_Down && mods == Qt::NoModifier && canModify &&
            currentIndex().row() == model_->rowCount() - 1) {
            // Down on the last row opens a new one, unless that last row is a new one still empty.
            if (!(ds->state() == DatasetState::Insert && !ds->modified())) guarded([&] { ds->append(); });
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// ------------------------------------------------------------------------------------ single-field links

void FieldLink::setDataSource(DataSource* source, QObject* owner, std::function<void(DatasetEvent)> onEvent,
                              std::function<void()> onUpdateRecord) {
    // The connections of the earlier source go first, so a control hears from one source at a
    // time.
    for (auto& c : connections_) QObject::disconnect(c);
    connections_.clear();
    source_ = source;
    if (source_) {
        // With owner as the context, Qt ends the connection when the control is destroyed, and the
        // callback cannot outlive it.
        connections_.push_back(QObject::connect(source_, &DataSource::datasetEvent, owner, onEvent));
        connections_.push_back(
            QObject::connect(source_, &DataSource::datasetReplaced, owner, [onEvent] { onEvent(DatasetEvent::Opened); }));
        if (onUpdateRecord)
            connections_.push_back(QObject::connect(source_, &DataSource::updateRecordRequested, owner, onUpdateRecord));
    }
    // Called at once, with a null source too, so the control shows the new state; callbacks must
    // therefore cope with having no field.
    onEvent(DatasetEvent::Opened);
}

// Looked up anew on each call and not kept, because the dataset can be replaced or closed between
// calls.
std::optional<Field> FieldLink::field() const {
    if (!source_ || !source_->active() || fieldName_.isEmpty()) return std::nullopt;
    return source_->dataset()->findField(fieldName_.toStdString());
}

// False without a field as well, so an unbound control counts as not modifiable.
bool FieldLink::canModify() const {
    auto f = field();
    return f && !f->dataset().readOnly() && !f->isCalculated() && f->kind() != FieldKind::AutoNumber;
}

DBEdit::DBEdit(QWidget* parent, const QString& name) : QLineEdit(parent) {
    setObjectName(name);
    // textEdited comes only from the user's typing, not from setText, so refresh does not mark the
    // control dirty.
    connect(this, &QLineEdit::textEdited, this, &DBEdit::edited);
    connect(this, &QLineEdit::editingFinished, this, &DBEdit::commit);
    refresh();
}

void DBEdit::setDataSource(DataSource* source) {
    link_.setDataSource(
        source, this,
        [this](DatasetEvent e) {
            // Starting the edit, or a change of another field, must not throw away what the user is typing.
            auto f = link_.field();
            // The typed text is kept only while the dataset is still being edited. Scrolling,
            // closing or new data replaces it in any case.
            if (dirty_ && f && editing(f->dataset()) &&
                (e == DatasetEvent::FieldChanged || e == DatasetEvent::StateChanged))
                return;
            refresh();
        },
        [this] { commit(); });
}

void DBEdit::setDataField(const QString& field) {
    link_.setFieldName(field);
    refresh();
}

void DBEdit::refresh() {
    dirty_ = false;
    auto f = link_.field();
    const QString text = f ? qs(f->displayText()) : QString();
    // Setting an equal text would still move the cursor to the end and clear the undo history.
    if (text != this->text()) setText(text);
    setReadOnly(!link_.canModify());
    const bool limited = f && (f->kind() == FieldKind::Text) && f->width() > 0;
    // 32767 is QLineEdit's own default; it lifts a limit left by a text field shown before.
    setMaxLength(limited ? f->width() : 32767);
}

void DBEdit::edited() {
    // Set before beginEdit, because starting the edit raises StateChanged: with dirty_ still false
    // the handler would refresh and wipe out the character just typed.
    dirty_ = true;
    // If the edit is refused, the field's value replaces what was typed.
    if (!link_.beginEdit()) refresh();
}

// Runs on Enter, on loss of focus and before a post; dirty_ makes a repeated call harmless.
void DBEdit::commit() {
    if (!dirty_) return;
    auto f = link_.field();
    // The edit may have been cancelled since the typing began; there is no buffer to write to, so
    // the field's value is shown again.
    if (!f || !editing(f->dataset())) {
        refresh();
        return;
    }
    // Copied before the write: once dirty_ is false, an event raised by setString may refresh the
    // control and replace its text with the formatted value.
    const std::string typed = text().toStdString();
    dirty_ = false;
    if (!guarded([&] {
            if (!f->setString(typed)) throw Abort();
        }))
        refresh();
}

DBCheckBox::DBCheckBox(QWidget* parent, const QString& name) : QCheckBox(parent) {
    setObjectName(name);
    // clicked comes from the user and not from setChecked, so refresh does not write back to the
    // field.
    connect(this, &QCheckBox::clicked, this, &DBCheckBox::userClicked);
    refresh();
}

void DBCheckBox::setDataSource(DataSource* source) {
    link_.setDataSource(source, this, [this](DatasetEvent) { refresh(); }, {});
}

void DBCheckBox::setDataField(const QString& field) {
    link_.setFieldName(field);
    refresh();
}

void DBCheckBox::refresh() {
    auto f = link_.field();
    // Others connected to toggled should not take a move to another record for a change by the
    // user.
    QSignalBlocker block(this);
    setChecked(f && f->asBoolean());
    // Without a field the box remains usable on its own; a field that cannot be modified disables
    // it.
    setEnabled(link_.canModify() || !f);
}

// Qt has already flipped the box when this runs, so each refusal has to call refresh to turn it
// back.
void DBCheckBox::userClicked(bool checked) {
    auto f = link_.field();
    if (!f || !link_.canModify() || !link_.beginEdit()) {
        refresh();
        return;
    }
    if (!guarded([&] {
            if (!f->setBoolean(checked)) throw Abort();
        }))
        refresh();
}

DBText::DBText(QWidget* parent, const QString& name) : QLabel(parent) {
    setObjectName(name);
    // Keeps field text containing angle brackets from being read as markup.
    setTextFormat(Qt::PlainText);
}

void DBText::setDataSource(DataSource* source) {
    link_.setDataSource(source, this, [this](DatasetEvent) { refresh(); }, {});
}

void DBText::setDataField(const QString& field) {
    link_.setFieldName(field);
    refresh();
}

void DBText::refresh() {
    auto f = link_.field();
    setText(f ? qs(f->displayText()) : QString());
}

// ----------------------------------------------------------------------------------------- the navigator

namespace {
// One navigator button: name becomes the object name, glyph the face and hint the tooltip, all
// read as UTF-8.
struct NavDef {
    NavButton button;
    const char* name;
    const char* glyph;
    const char* hint;
};
// The order here is the order of the buttons from left to right.
const NavDef kNavDefs[] = {
    {NavButton::First, "First", "|\u25C0", "First record"},   {NavButton::Prior, "Prior", "\u25C0", "Prior record"},
    {NavButton::Next, "Next", "\u25B6", "Next record"},      {NavButton::Last, "Last", "\u25B6|", "Last record"},
    {NavButton::Insert, "Insert", "+", "Insert record"},     {NavButton::Delete, "Delete", "\u2212", "Delete record"},
    {NavButton::Edit, "Edit", "\u25B2", "Edit record"},      {NavButton::Post, "Post", "\u2714", "Post edit"},
    {NavButton::Cancel, "Cancel", "\u2716", "Cancel edit"},  {NavButton::Refresh, "Refresh", "\u21BB", "Refresh data"},
};
}  // namespace

DBNavigator::DBNavigator(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (const NavDef& s : kNavDefs) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromUtf8(s.name));
        b->setText(QString::fromUtf8(s.glyph));
        b->setToolTip(QString::fromUtf8(s.hint));
        b->setAutoRaise(false);
        b->setMinimumSize(26, 24);
        // A click leaves the focus in the editor, so its text is not committed by a loss of focus;
        // run asks for it through updateRecord when posting.
        b->setFocusPolicy(Qt::NoFocus);
        const NavButton which = s.button;
        connect(b, &QToolButton::clicked, this, [this, which] { run(which); });
        layout->addWidget(b);
        buttons_[s.button] = b;
    }
    layout->addStretch();
    refresh();
}

void DBNavigator::setDataSource(DataSource* source) {
    link_.setDataSource(source, this, [this](DatasetEvent) { refresh(); }, {});
}

void DBNavigator::setVisibleButtons(const std::set<NavButton>& visible) {
    // Hidden buttons stay in buttons_, since refresh sets the enabled state of all ten.
    for (auto& [which, b] : buttons_) b->setVisible(visible.count(which) != 0);
}

void DBNavigator::refresh() {
    DataSource* src = link_.dataSource();
    // A closed dataset is treated like none, which disables all the buttons.
    Dataset* ds = src && src->active() ? src->dataset() : nullptr;
    const bool active = ds != nullptr;
    const bool inEdit = active && editing(*ds);
    const bool inserting = active && ds->state() == DatasetState::Insert;
    const int count = active ? ds->recordCount() : 0;
    const int rec = active ? ds->recNo() : 0;
    const bool canModify = active && !ds->readOnly();
    // On record 1 of 5, First and Prior are off while Next and Last are on. A record being
    // inserted lies behind the others, so from there the way back is open if any exist and the way
    // forward is closed.
    buttons_[NavButton::First]->setEnabled(active && (inserting ? count > 0 : rec > 1));
    buttons_[NavButton::Prior]->setEnabled(active && (inserting ? count > 0 : rec > 1));
    buttons_[NavButton::Next]->setEnabled(active && !inserting && rec < count);
    buttons_[NavButton::Last]->setEnabled(active && !inserting && rec < count);
    buttons_[NavButton::Insert]->setEnabled(canModify);
    // While inserting, Delete works on the unsaved record, so it needs no stored one.
    buttons_[NavButton::Delete]->setEnabled(canModify && (inserting || count > 0));
    buttons_[NavButton::Edit]->setEnabled(canModify && !inEdit);
    buttons_[NavButton::Post]->setEnabled(canModify && inEdit);
    buttons_[NavButton::Cancel]->setEnabled(canModify && inEdit);
    buttons_[NavButton::Refresh]->setEnabled(active && !inEdit);
}

void DBNavigator::run(NavButton b) {
    DataSource* src = link_.dataSource();
    if (!src || !src->active()) return;
    Dataset* ds = src->dataset();
    // Asked before the guarded part; any answer but mrYes leaves the dataset untouched.
    if (b == NavButton::Delete && confirmDelete_ &&
        messageDlg(QStringLiteral("Delete record?"), MsgType::Confirmation, Buttons::YesNo) != mrYes)
        return;
    guarded([&] {
        switch (b) {
            case NavButton::First: ds->first(); break;
            case NavButton::Prior: ds->prior(); break;
            case NavButton::Next: ds->next(); break;
            case NavButton::Last: ds->last(); break;
            case NavButton::Insert: ds->insert(); break;
            case NavButton::Delete: ds->remove(); break;
            case NavButton::Edit: ds->edit(); break;
            case NavButton::Post:
                // Controls holding typed text write it to their fields first; posting before that
                // would store the record without it.
                src->updateRecord();
                ds->post();
                break;
            case NavButton::Cancel: ds->cancel(); break;
            case NavButton::Refresh: ds->refresh(); break;
        }
    });
    // Runs after a failure too, so the buttons match whatever state the dataset was left in.
    refresh();
}

}  // namespace vt
