#pragma once
#include <QString>

namespace vt {

// The four kinds of typed message box; each has its icon and its title.
enum class MsgType {
    Information,   // "Information"
    Warning,       // "Warning"
    Error,         // "Error"
    Confirmation,  // "Confirm"
};

// The fixed button sets. Escape or the close box answers with the set's negative button
// (No, Cancel, Close); a box with OK alone answers OK.
enum class Buttons { Ok, YesNo, OkCancel, IgnoreClose };

// A modal box (objectName "MessageBox") over the active window. The text is always shown as plain text.
// Returns mrOk, mrYes, mrNo, mrCancel, mrIgnore or mrClose. The buttons carry the objectNames
// "OK", "Yes", "No", "Cancel", "Ignore" and "Close".
int messageDlg(const QString& text, MsgType type, Buttons buttons);

// A plain notice with OK, titled with the application title.
void showMessage(const QString& text);

// A modal prompt (objectName "InputQuery") with its caption, a prompt label ("Prompt"), a text box
// ("Value") filled with `value`, and the buttons "OK" and "Cancel". On OK the typed text is stored in
// `value` and the result is true; on Cancel `value` is left as it was. `masked` hides what is typed.
bool inputQuery(const QString& caption, const QString& prompt, QString& value, bool masked = false);

// As inputQuery; returns the typed text, or `defaultValue` when the prompt is cancelled.
QString inputBox(const QString& caption, const QString& prompt, const QString& defaultValue);

}  // namespace vt
