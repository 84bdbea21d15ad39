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

// The font stretch (in percent, 100 for none) at which a line is drawn in a cell `cellWidth` wide, given
// its width on the drawing device and the width it was laid out with (both in the same units). A line that
// fitted when it was laid out but comes out wider on the device, whose metrics differ by a few percent, is
// drawn that much narrower so that it shows whole; a line that did not fit keeps its width and is cut.
int drawnStretch(double deviceWidth, double layoutWidth, double cellWidth);

// Breaks `text` into the lines it takes in a column `widthMm` wide: at its line feeds and, with `wrap`,
// between words (inside a word only when the word alone is wider than the column).
QStringList breakLines(const QString& text, const QFont& font, double widthMm, bool wrap);

}  // namespace vt::report::detail
