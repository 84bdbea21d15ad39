/*
 * Fills a combo box from the rows of one dataset and can tie the choice to a field of another.
 * reload() copies the rows into model_, with the shown text in the columns and the key text under
 * kKeyRole in column 0, where keyText() and selectKey() find it. The list setters each reload, so
 * they can be called in any order. refreshFromField() carries the field's value to the box, and
 * userActivated() carries a user's choice to the field.
 */
#include "LookupComboBox.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

namespace vt {

namespace {

// Keeps the key apart from the shown text, since the first list column need not be the key field.
constexpr int kKeyRole = Qt::UserRole + 1;

// A null gives empty text, so a row with a null key reads like no choice in keyText().
QString textOf(const Value& v, const Dataset& ds, int row, int field) {
    if (v.isNull()) return {};
    return QString::fromStdString(ds.displayTextAt(row, field));
}

}  // namespace

DBLookupComboBox::DBLookupComboBox(QWidget* parent, const QString& name)
    : QComboBox(parent), model_(new QStandardItemModel(this)), view_(new QTableView(this)) {
    setObjectName(name);
    setModel(model_);
    view_->setObjectName(name + "List");
    view_->horizontalHeader()->setVisible(false);
    view_->verticalHeader()->setVisible(false);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setShowGrid(false);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setView(view_);
    setCurrentIndex(-1);
    // activated is emitted for a user's choice only, so setCurrentIndex() calls made here never
    // write back into the field.
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &DBLookupComboBox::userActivated);
}

void DBLookupComboBox::setListSource(DataSource* source) {
    // Otherwise the previous source's events would go on reloading this list.
    if (listConnection_) disconnect(listConnection_);
    listSource_ = source;
    if (source) {
        listConnection_ = connect(source, &DataSource::datasetEvent, this, [this](DatasetEvent e) {
            if (e == DatasetEvent::Opened || e == DatasetEvent::DataChanged || e == DatasetEvent::Closed) reload();
        });
    }
    reload();
}

void DBLookupComboBox::setKeyField(const QString& field) {
    keyField_ = field;
    reload();
}

void DBLookupComboBox::setListFields(const QStringList& fields) {
    listFields_ = fields;
    reload();
}

void DBLookupComboBox::setDataSource(DataSource* source) {
    link_.setDataSource(source, this, [this](DatasetEvent) { refreshFromField(); }, {});
}

void DBLookupComboBox::setDataField(const QString& field) {
    link_.setFieldName(field);
    refreshFromField();
}

QString DBLookupComboBox::keyText() const {
    const int i = currentIndex();
    if (i < 0) return {};
    return model_->item(i, 0)->data(kKeyRole).toString();
}

bool DBLookupComboBox::selectKey(const QString& key) {
    // The text must match exactly, case included; among duplicate keys the first row wins.
    for (int r = 0; r < model_->rowCount(); ++r) {
        if (model_->item(r, 0)->data(kKeyRole).toString() == key) {
            setCurrentIndex(r);
            return true;
        }
    }
    setCurrentIndex(-1);
    return false;
}

void DBLookupComboBox::clearChoice() { setCurrentIndex(-1); }

void DBLookupComboBox::reload() {
    // Must be read before clear(), which deletes the item holding it.
    const QString kept = keyText();
    model_->clear();
    Dataset* ds = listSource_ ? listSource_->dataset() : nullptr;
    if (ds && ds->active() && !keyField_.isEmpty()) {
        const int key = ds->fieldIndex(keyField_.toStdString());
        std::vector<int> cols;
        for (const QString& f : listFields_) cols.push_back(ds->fieldIndex(f.toStdString()));
        // With no list fields the key itself is shown, which also ensures that items.first() below
        // exists.
        if (cols.empty()) cols.push_back(key);
        model_->setColumnCount(static_cast<int>(cols.size()));
        // A negative key index leaves the list empty, while a negative list column only gives
        // blank cells.
        for (int r = 0; key >= 0 && r < ds->recordCount(); ++r) {
            QList<QStandardItem*> items;
            for (int c : cols) items.append(new QStandardItem(c < 0 ? QString() : textOf(ds->valueAt(r, c), *ds, r, c)));
            items.first()->setData(textOf(ds->valueAt(r, key), *ds, r, key), kKeyRole);
            model_->appendRow(items);
        }
    }
    setModelColumn(0);
    // A bound field decides the row; the kept key counts only without one.
    if (link_.field()) refreshFromField();
    else if (!kept.isEmpty()) selectKey(kept);
    else setCurrentIndex(-1);
}

void DBLookupComboBox::showPopup() {
    view_->resizeColumnsToContents();
    int width = 0;
    // Columns of 60 and 120 give 68 + 128 = 196, so the list is at least 220 wide, or as wide as
    // the box if that is more.
    for (int c = 0; c < model_->columnCount(); ++c) width += view_->columnWidth(c) + 8;
    view_->setMinimumWidth(std::max(width + 24, this->width()));
    QComboBox::showPopup();
}

void DBLookupComboBox::userActivated(int index) {
    if (index < 0) return;
    // Read first, because refreshFromField() may move the box to another row; keyChosen still
    // reports the key picked.
    const QString key = keyText();
    if (auto f = link_.field()) {
        if (link_.canModify() && link_.beginEdit()) {
            guarded([&] {
                if (!f->setString(key.toStdString())) throw Abort();
            });
        }
        // If no edit could begin or the field refused the key, this puts the box back to what the
        // field holds.
        refreshFromField();
    }
    emit keyChosen(key);
}

void DBLookupComboBox::refreshFromField() {
    auto f = link_.field();
    if (!f) return;
    const QString value = f->isNull() ? QString() : QString::fromStdString(f->asString());
    // Following the field must not look like a new choice to listeners. The earlier blocking state
    // is restored afterwards, so a caller's own block survives.
    const bool blocked = blockSignals(true);
    if (value.isEmpty()) setCurrentIndex(-1);
    else selectKey(value);
    blockSignals(blocked);
}

}  // namespace vt
