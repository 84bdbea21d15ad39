#pragma once
#include <QComboBox>
#include <QString>
#include <QStringList>

#include "DataControls.h"

class QStandardItemModel;
class QTableView;

namespace vt {

// A drop-down box whose list is the rows of a dataset, shown in several columns (a period with its first
// and last day, a cost code with its name); the box shows the first list column of the chosen row and
// yields that row's key. Bound to a field of another dataset as well, it shows that field's value and
// writes the chosen key into it, as the other data-aware controls do.
class DBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget* parent = nullptr, const QString& name = {});

    // The rows of the list, read again whenever their dataset's rows change.
    void setListSource(DataSource* source);
    void setKeyField(const QString& field);
    // The columns of the list, in order; the first is what the box shows.
    void setListFields(const QStringList& fields);
    // The field the chosen key is written into; optional.
    void setDataSource(DataSource* source);
    void setDataField(const QString& field);
    const QString& dataField() const { return link_.fieldName(); }

    // The key of the chosen row as text; empty when no row is chosen.
    QString keyText() const;
    // Chooses the row whose key reads `key`; false (and no row chosen) when there is none.
    bool selectKey(const QString& key);
    void clearChoice();
    // Reads the list's rows again, keeping the chosen key when it is still there.
    void reload();

    QTableView* listView() const { return view_; }

signals:
    // The user chose a row.
    void keyChosen(const QString& key);

protected:
    void showPopup() override;

private:
    void userActivated(int index);
    void refreshFromField();

    QStandardItemModel* model_;
    QTableView* view_;
    QPointer<DataSource> listSource_;
    QMetaObject::Connection listConnection_;
    QString keyField_;
    QStringList listFields_;
    FieldLink link_;
};

}  // namespace vt
