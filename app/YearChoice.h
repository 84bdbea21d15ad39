#pragma once
#include <QString>
#include <functional>

class QLabel;
class QListWidget;
class QVBoxLayout;
class QWidget;

namespace vt {

// The top of the dialogs that choose a year from the year list: a caption (Label1), the chosen year's name
// in bold (Label2) and the list itself, laid out in `root`. A click, a choice made with the keys and a
// double click reach the dialog's handlers.
struct YearChoice {
    QLabel* caption = nullptr;
    QLabel* chosen = nullptr;
    QListWidget* list = nullptr;
};
YearChoice buildYearChoice(QWidget* dialog, QVBoxLayout* root, const QString& listName, int extraPoints,
                           std::function<void()> onClick, std::function<void()> onDoubleClick);

}  // namespace vt
