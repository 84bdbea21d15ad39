#pragma once
#include <QFont>
#include <QString>
#include <QStringList>

// Text measuring shared by the layout and the drawing of reports; not part of the library's interface.
namespace vt::report::detail {

// Report fonts are unhinted so that widths scale with the resolution: a line measured once fits the
// same way on the screen, the printer and the PDF.
QFont reportFont(const QString& family, double points, bool bold, bool italic);

// The distance between two lines of the font, in millimetres.
double lineHeightMm(const QFont& font);
double textWidthMm(const QFont& font, const QString& text);

// Breaks `text` into the lines it takes in a column `widthMm` wide: at its line feeds and, with `wrap`,
// between words (inside a word only when the word alone is wider than the column).
QStringList breakLines(const QString& text, const QFont& font, double widthMm, bool wrap);

}  // namespace vt::report::detail
