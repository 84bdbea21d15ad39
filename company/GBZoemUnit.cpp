/*
 * Lets the user pick a ledger account from two lists filled in one pass over the table, and then
 * moves the table to the chosen row. The item texts are the only link between the lists: a choice
 * in one is split into number and name, put together in the other order and looked up in the other
 * list. This depends on numbers of seven characters and a separator of three. The number list
 * decides what is accepted; the drop-down only moves its selection.
 */
#include "GBZoemUnit.h"

#include <QComboBox>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

TGBZoemForm* GBZoemForm = nullptr;

namespace {

void sortByText(QStringList& items) {
    // Stable, so texts that differ only in case keep the order of the table.
    std::stable_sort(items.begin(), items.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

int findNoCase(const QStringList& items, const QString& text) {
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(text, Qt::CaseInsensitive) == 0) return i;
    // Both callers use -1 as "nothing selected" in the other list.
    return -1;
}

QStringList itemsOf(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

QStringList itemsOf(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

}  // namespace

TGBZoemForm::TGBZoemForm(QWidget* owner)
    : TLookupBase(owner, "GBZoemForm", "General Ledger Zoom", "CANCEL", "Use 'Enter' or double-click to select") {
    LookupTable.setTableName("Kodelys");
    LookupTable.setBoundFields({"GBRek", "Rekening", "Hoev", "Debiet", "Krediet", "Huidig", "Dae30", "Dae60",
                                "Dae90", "Dae120", "KvRek"});
    LookupTable.setIndexFieldNames("GBRek");

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setMaxVisibleItems(20);
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    body()->addWidget(ComboBox1);
    body()->addWidget(ListBox1, 1);

    // These signals come from the user's actions and not from setCurrentIndex or setCurrentRow, so
    // bringing one list in step does not set off the handler of the other.
    connect(ComboBox1, &QComboBox::activated, this, [this](int) { ComboBox1Change(); });
    connect(ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { ListBox1Click(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { OKButtonClick(); });
    resize(420, 460);
    created();
}

void TGBZoemForm::FillLists() {
    QStringList names, numbers;
    if (LookupTable.active()) {
        // The walk leaves the table at its end; takeChoice positions it again.
        for (LookupTable.first(); !LookupTable.eof(); LookupTable.next()) {
            const QString no = QString::fromStdString(LookupTable.field("GBRek").asString());
            const QString name = QString::fromStdString(LookupTable.field("Rekening").asString());
            names << name + " - " + no;
            numbers << no + " - " + name;
        }
    }
    sortByText(names);
    sortByText(numbers);
    ComboBox1->clear();
    ComboBox1->addItems(names);
    ListBox1->clear();
    ListBox1->addItems(numbers);
    // The two first items need not be the same account.
    ComboBox1->setCurrentIndex(names.isEmpty() ? -1 : 0);
    if (!numbers.isEmpty()) ListBox1->setCurrentRow(0);
}

void TGBZoemForm::prepareShow() {
    FillLists();
    ComboBox1->setFocus();
}

void TGBZoemForm::ComboBox1Change() {
    const QString item = ComboBox1->currentText();
    // The last 7 characters are the number and the 3 before them the separator: "Bank - 500/000"
    // has 14 characters, so the name is the first 4. A text shorter than 10 can not hold both
    // parts.
    if (item.size() < 10) return;
    const QString no = item.right(7);
    const QString name = item.left(item.size() - 10);
    const int row = findNoCase(itemsOf(ListBox1), no + " - " + name);
    if (row >= 0) {
        ListBox1->setCurrentRow(row);
    } else {
        // With no current row canAccept returns false, so an account shown in the drop-down but
        // not found here can not be taken.
        ListBox1->setCurrentRow(-1);
        ListBox1->clearSelection();
    }
}

void TGBZoemForm::ListBox1Click() {
    QListWidgetItem* cur = ListBox1->currentItem();
    if (!cur) return;
    const QString item = cur->text();
    const QString no = item.left(7);
    const QString name = item.mid(10);
    ComboBox1->setCurrentIndex(findNoCase(itemsOf(ComboBox1), name + " - " + no));
}

bool TGBZoemForm::canAccept() {
    QListWidgetItem* cur = ListBox1->currentItem();
    // Both tests are needed, since a row can be current without being selected.
    return cur && cur->isSelected() && LookupTable.active();
}

void TGBZoemForm::takeChoice() {
    // Relies on a current item, which is what canAccept tests. The loop stops on the matching row
    // and so leaves the table there for the caller to read.
    const std::string no = ListBox1->currentItem()->text().left(7).toStdString();
    for (LookupTable.first(); !LookupTable.eof(); LookupTable.next())
        if (LookupTable.field("GBRek").asString() == no) break;
}
