#pragma once
#include <QAbstractTableModel>
#include <QCheckBox>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "Dataset.h"

class QKeyEvent;

namespace vt {

// Whether the dataset's current row is being edited or inserted (changes not yet posted).
inline bool editing(const Dataset& ds) {
    return ds.state() == DatasetState::Edit || ds.state() == DatasetState::Insert;
}

// Runs a dataset action of a window or control: a hook's silent abort ends it quietly, a failure of the
// database layer is shown to the user as the error it is. False when the action did not complete.
bool guarded(const std::function<void()>& action);

// Links one dataset to the controls that show it, and relays the dataset's events to them.
// The dataset must outlive the source, or be unlinked first with setDataset(nullptr).
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr, const QString& name = {});
    ~DataSource() override;

    void setDataset(Dataset* dataset);
    Dataset* dataset() const { return dataset_; }
    bool active() const { return dataset_ && dataset_->active(); }

    // With autoEdit (the default) typing into a control puts a browsing dataset into edit.
    void setAutoEdit(bool on) { autoEdit_ = on; }
    bool autoEdit() const { return autoEdit_; }

    // Called by a control the user has started to change: true when the dataset is (now) in edit or
    // insert. A hook that refuses the edit, or autoEdit being off on a browsing dataset, gives false.
    bool beginEdit();
    // Asks every control to write what the user typed into the edit buffer; done before a post.
    void updateRecord() { emit updateRecordRequested(); }

signals:
    void datasetEvent(vt::DatasetEvent event);
    void datasetReplaced();
    void updateRecordRequested();

private:
    Dataset* dataset_ = nullptr;
    int listener_ = 0;
    bool autoEdit_ = true;
};

// One column of a grid.
struct GridColumn {
    QString fieldName;
    QString caption;    // the field name when empty
    int width = 0;      // pixels; 0 keeps the view's default
    bool readOnly = false;
    QStringList pickList;  // edited with an editable drop-down of these values
    QString editMask;      // edited through this mask, written as "mask;saveLiterals;blank" ("!999/999;1;_")
};

// An edit mask in the form the grid writes it, turned into a QLineEdit input mask.
struct EditMask {
    QString inputMask;          // for QLineEdit::setInputMask
    bool saveLiterals = true;   // the mask's literals are part of the stored value
};
EditMask translateEditMask(const QString& mask);
// The typed text as it is stored: without the mask's literals when the mask does not save them.
QString maskedValue(const QString& text, const EditMask& mask);

// The visible rows of a dataset as a table. While the dataset inserts, one more row at the end shows
// the edit buffer; the row being edited shows the edit buffer too. Setting a cell moves the dataset to
// that row and edits it there; the edit is posted when the grid leaves the row.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(QObject* parent = nullptr);

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return source_; }
    Dataset* dataset() const;

    // No columns: one column per field of the dataset.
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return columns_; }
    int fieldOfColumn(int column) const;
    void setReadOnly(bool on);
    bool isReadOnly() const { return readOnly_; }

    // The row the dataset's cursor is on (the insert row while inserting); -1 when there is none.
    int datasetRow() const;
    bool isInsertRow(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // After the model has taken in a dataset event, for views that follow the cursor.
    void datasetEventHandled(vt::DatasetEvent event);

private:
    void onDatasetEvent(DatasetEvent event);
    void resolveColumns();
    int countRows() const;
    QString cellText(int row, int field, bool forEdit) const;

    QPointer<DataSource> source_;
    QMetaObject::Connection link_;
    QList<GridColumn> userColumns_;
    QList<GridColumn> columns_;
    std::vector<int> fields_;
    bool readOnly_ = false;
    int rows_ = 0;
    int indicatorRow_ = -1;
};

// Paints the cells of a grid. A plain cell (neither selected, focused nor being edited, without icon, check
// or colour of its own) is drawn from its text as formatted and laid out the first time it was painted,
// kept until the model changes its row or the cell's size or font changes: a repaint neither formats the
// value nor lays out its text again. Laid-out texts are also kept by what they show, so rows read again
// (after a line is stored, or the document is opened again) lay out only the texts that are new. Every
// other cell is painted by the style as QStyledItemDelegate paints it.
class GridCellDelegate : public QStyledItemDelegate {
public:
    GridCellDelegate(QAbstractItemModel* model, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // How many cells hold their formatted, laid-out text.
    int laidOutCells() const { return static_cast<int>(cells_.size()); }

private:
    // A text as placed in a cell of one size, font and alignment; not plain when the style must draw it.
    struct LaidOutText {
        bool plain = false;
        bool inside = false;  // every glyph lies well inside the cell, which need not clip it
        QPointF origin;       // of the text's layout, from the cell's top left
        QList<QGlyphRun> runs;
    };
    struct TextKey {
        QString text;
        QSize size;
        QFont font;
        int alignment = 0;
        int margin = 0;
        bool wraps = false;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        Qt::TextElideMode elide = Qt::ElideRight;
        bool operator==(const TextKey& o) const {
            return text == o.text && size == o.size && alignment == o.alignment && margin == o.margin &&
                   wraps == o.wraps && direction == o.direction && elide == o.elide && font == o.font;
        }
        friend size_t qHash(const TextKey& k, size_t seed = 0) {
            return qHashMulti(seed, k.text, k.size.width(), k.size.height(), k.alignment, k.font);
        }
    };
    struct LaidOutCell {
        QSize size;
        QFont font;
        QStyleOptionViewItem::ViewItemFeatures features;  // of the view (wrapping, alternate rows)
        const QStyle* style = nullptr;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        Qt::TextElideMode elide = Qt::ElideRight;
        LaidOutText text;
    };
    LaidOutCell layOut(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    static LaidOutText layOutText(const TextKey& key);
    void forgetRows(int first, int last);

    mutable QHash<quint64, LaidOutCell> cells_;
    mutable QHash<TextKey, LaidOutText> texts_;
};

// A grid over a dataset: the dataset's current row and the grid's current row follow each other.
// Insert appends a row, Ctrl+Delete deletes the current one, Down on the last row appends, Escape
// cancels the row's edit.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr, const QString& name = {});

    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return model_->dataSource(); }
    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return model_->columns(); }
    void setReadOnly(bool on) { model_->setReadOnly(on); }
    bool isReadOnly() const { return model_->isReadOnly(); }
    DatasetModel* datasetModel() const { return model_; }

    // Sees each key pressed in the grid before the grid does (a window opens a lookup from it);
    // true when it handled the key.
    std::function<bool(QKeyEvent*)> onKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void leaveRow();
    void followDataset();
    void applyWidths();

    DatasetModel* model_;
    bool following_ = false;
    bool leavePending_ = false;
};

// What a single-field control knows of its field.
class FieldLink {
public:
    void setDataSource(DataSource* source, QObject* owner, std::function<void(DatasetEvent)> onEvent,
                       std::function<void()> onUpdateRecord);
    DataSource* dataSource() const { return source_; }
    void setFieldName(const QString& name) { fieldName_ = name; }
    const QString& fieldName() const { return fieldName_; }
    // The field, when the dataset is open and has it.
    std::optional<Field> field() const;
    bool beginEdit() { return source_ && source_->beginEdit(); }
    bool canModify() const;

private:
    QPointer<DataSource> source_;
    QString fieldName_;
    std::vector<QMetaObject::Connection> connections_;
};

// A text box bound to one field; what the user typed is written when editing finishes.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr, const QString& name = {});
    void setDataSource(DataSource* source);
    void setDataField(const QString& field);
    const QString& dataField() const { return link_.fieldName(); }

private:
    void refresh();
    void edited();
    void commit();

    FieldLink link_;
    bool dirty_ = false;
};

// A check box bound to a boolean field (stored as 1 and 0).
class DBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget* parent = nullptr, const QString& name = {});
    void setDataSource(DataSource* source);
    void setDataField(const QString& field);
    const QString& dataField() const { return link_.fieldName(); }

private:
    void refresh();
    void userClicked(bool checked);

    FieldLink link_;
};

// The shown text of one field, read-only.
class DBText : public QLabel {
    Q_OBJECT
public:
    explicit DBText(QWidget* parent = nullptr, const QString& name = {});
    void setDataSource(DataSource* source);
    void setDataField(const QString& field);
    const QString& dataField() const { return link_.fieldName(); }

private:
    void refresh();
    FieldLink link_;
};
using DBLabel = DBText;

enum class NavButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

// The buttons of a table that is edited in its grid: moving, inserting, deleting, posting and cancelling
// (editing starts by typing, and the table is not read again from here).
inline const std::set<NavButton> kGridEditButtons = {NavButton::First,  NavButton::Prior,  NavButton::Next,
                                                     NavButton::Last,   NavButton::Insert, NavButton::Delete,
                                                     NavButton::Post,   NavButton::Cancel};

// A row of buttons that move through and edit a dataset. The buttons are named "First", "Prior",
// "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel" and "Refresh", and are enabled by the
// dataset's position and state.
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit DBNavigator(QWidget* parent = nullptr, const QString& name = {});
    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return link_.dataSource(); }
    void setVisibleButtons(const std::set<NavButton>& buttons);
    // Delete asks "Delete record?" first (the default).
    void setConfirmDelete(bool on) { confirmDelete_ = on; }
    bool confirmDelete() const { return confirmDelete_; }
    QToolButton* button(NavButton b) const { return buttons_.at(b); }

private:
    void refresh();
    void run(NavButton b);

    FieldLink link_;
    std::map<NavButton, QToolButton*> buttons_;
    bool confirmDelete_ = true;
};

}  // namespace vt
