/*
 * Builds the caption, bold label and list shared by the year dialogs and routes the list's signals
 * to two callbacks. The widgets are children of the dialog, which deletes them; the returned
 * struct only points to them.
 */
#include "YearChoice.h"

#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace vt {

YearChoice buildYearChoice(QWidget* dialog, QVBoxLayout* root, const QString& listName, int extraPoints,
                           std::function<void()> onClick, std::function<void()> onDoubleClick) {
    YearChoice c;
    c.caption = new QLabel(dialog);
    c.caption->setObjectName("Label1");
    c.chosen = new QLabel(dialog);
    c.chosen->setObjectName("Label2");
    QFont bold = c.chosen->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + extraPoints);
    c.chosen->setFont(bold);
    c.list = new QListWidget(dialog);
    c.list->setObjectName(listName);
    c.list->setSortingEnabled(false);  // filled in the order of the year list
    root->addWidget(c.caption);
    root->addWidget(c.chosen);
    root->addWidget(c.list, 1);
    QObject::connect(c.list, &QListWidget::itemClicked, dialog, [onClick] { onClick(); });
    // A choice made with the keys counts like a click.
    QObject::connect(c.list, &QListWidget::currentRowChanged, dialog, [onClick] { onClick(); });
    // Qt changes the selection before the current row, so this can arrive while the old row is
    // still current. One choice may therefore call onClick several times, and the handler must
    // bear repeated calls.
    QObject::connect(c.list, &QListWidget::itemSelectionChanged, dialog, [onClick] { onClick(); });
    QObject::connect(c.list, &QListWidget::itemDoubleClicked, dialog, [onDoubleClick] { onDoubleClick(); });
    return c;
}

}  // namespace vt
