/*
 * Shows a prepared report one page at a time and lets the user turn pages, zoom, print and save a
 * PDF. Paging and zooming from the tool bar, the keyboard or Ctrl+wheel end in setCurrentPage() or
 * setZoom(); both call applyZoom(), which works out the zoom, hands it to the page view and brings
 * labels and buttons up to date. The view paints from a cached picture. A short report gets its
 * PDF on a second thread that reads report_, so report_ must stay unchanged and outlive that
 * thread.
 */
#include "PreviewWindow.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <array>
#include <map>
#include <string>
#include <cmath>

#include "Dialogs.h"
#include "Progress.h"

namespace vt::report {

namespace {

constexpr int kDeskMargin = 24;  // grey around the page, in screen pixels
// Reports of up to this many pages have their PDF written while the preview opens: a few milliseconds
// of work that no one waits for. Longer ones would keep a processor busy for a file that may never be asked for.
constexpr int kEarlyPdfPages = 20;
// Ascending order matters: ZoomInClick() takes the first step above the current zoom,
// ZoomOutClick() searches from the other end, and both ends limit a fixed zoom.
constexpr std::array<double, 10> kZoomSteps{0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0, 6.0};
const QColor kDesk(0x8a, 0x8d, 0x91);


// A picture from the desktop's icon theme, or from Breeze where the desktop has none (as on a bare
// window manager), or else the style's own.
QIcon themedIcon(const char* name, QStyle::StandardPixmap fallback, const QStyle* style) {
    // A static initialiser runs once, at the first icon asked for; the search paths and theme name
    // it sets hold for the whole program.
    static const bool themeReady = [] {
        // Platform plugins without a desktop behind them (offscreen, minimal) look only in Qt's resources.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& dir :
             QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                       QStandardPaths::LocateDirectory))
            if (!paths.contains(dir)) paths << dir;
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("breeze"));
        return true;
    }();
    (void)themeReady;
    // Each picture is looked up in the theme and drawn once in the program's life, not for every preview.
    // Kept to the end and never destroyed: a picture must not go after the application object.
    static auto* const icons = new std::map<std::string, QIcon>;
    // The name alone is the key, so the fallback given at the first request for a name stays in
    // force for later ones.
    const auto known = icons->find(name);
    if (known != icons->end()) return known->second;
    QIcon icon = QIcon::fromTheme(QLatin1String(name));
    if (icon.isNull()) icon = style->standardIcon(fallback);
    icons->emplace(name, icon);
    return icon;
}

}  // namespace

// The current page drawn on the desk, with a drop shadow, at the preview's zoom.
class PageView : public QWidget {
public:
    explicit PageView(const PreparedReport& r, QWidget* parent) : QWidget(parent), report_(r) {
        setObjectName(QStringLiteral("PageView"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Fixes the widget's size to the page plus the desk margin. The explicit update() is needed
    // because another page of the same size changes no geometry and would leave the old picture
    // standing.
    void show(int page, double zoom) {
        page_ = page;
        zoom_ = zoom;
        const QSize s = pageSize();
        setFixedSize(s.width() + 2 * kDeskMargin, s.height() + 2 * kDeskMargin);
        update();
    }

    // The page in screen pixels at zoom `z`.
    QSize pageSize(double z) const {
        // Millimetres become inches and then pixels: A4 (210 x 297 mm) at 96 dpi and zoom 1 gives
        // 794 x 1123. applyZoom() asks for zoom 1.0 and divides the room it has by the result.
        const PageSetup& ps = report_.pageSetup();
        return QSize(qRound(ps.paperWidthMm() / 25.4 * logicalDpiX() * z),
                     qRound(ps.paperHeightMm() / 25.4 * logicalDpiY() * z));
    }
    QSize pageSize() const { return pageSize(zoom_); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kDesk);
        if (report_.pageCount() == 0) return;
        const QSize s = pageSize();
        const QRect paper(QPoint((width() - s.width()) / 2, kDeskMargin), s);
        // A soft shadow: a few rectangles, each a little larger and fainter.
        p.setPen(Qt::NoPen);
        // Drawn from the largest and faintest (alpha 14) to the smallest and darkest (alpha 46);
        // where they overlap the darkness adds up.
        for (int i = 5; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, 14 + 8 * (5 - i)));
            p.drawRoundedRect(paper.translated(3, 4).adjusted(-i, -i, i, i), i, i);
        }
        p.drawImage(paper, pageImage(s));
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.setBrush(Qt::NoBrush);
        p.drawRect(paper.adjusted(0, 0, -1, -1));
    }

private:
    const QImage& pageImage(const QSize& s) {
        const qreal dpr = devicePixelRatioF();
        if (cache_.isNull() || cachedPage_ != page_ || cachedSize_ != s) {
            // The resolution follows from the rounded width, so the picture gets the pixels the
            // screen shows: 794 wide at a device ratio of 2 on A4 is 1588 / 8.27 inches, about 192
            // dpi.
            const double dpi = s.width() * dpr / (report_.pageSetup().paperWidthMm() / 25.4);
            cache_ = report_.renderImage(page_, dpi);
            cache_.setDevicePixelRatio(dpr);
            cachedPage_ = page_;
            cachedSize_ = s;
        }
        return cache_;
    }

    const PreparedReport& report_;
    int page_ = 0;
    double zoom_ = 1.0;
    QImage cache_;
    int cachedPage_ = -1;
    QSize cachedSize_;
};

PreviewWindow::PreviewWindow(PreparedReport report, QWidget* owner)
    : Form(owner, QStringLiteral("PreviewForm")), report_(std::move(report)) {
    setWindowTitle(report_.title());
    resize(980, 760);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    toolBar_->setIconSize(QSize(22, 22));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(toolBar_);

    auto* printButton = addButton(QStringLiteral("Print"), tr("Print"), tr("Print the report (Ctrl+P)"),
                                  "document-print", QStyle::SP_DialogSaveButton, &PreviewWindow::PrintClick);
    printButton->setShortcut(QKeySequence::Print);
    addButton(QStringLiteral("ExportPdf"), tr("PDF"), tr("Export the report to a PDF file"), "document-export",
              QStyle::SP_DriveFDIcon, &PreviewWindow::ExportPdfClick);
    toolBar_->addSeparator();

    zoomOut_ = addButton(QStringLiteral("ZoomOut"), QString(), tr("Zoom out"), "zoom-out", QStyle::SP_ArrowDown,
                         &PreviewWindow::ZoomOutClick);
    zoomLabel_ = new QLabel(toolBar_);
    zoomLabel_->setObjectName(QStringLiteral("ZoomLabel"));
    zoomLabel_->setAlignment(Qt::AlignCenter);
    zoomLabel_->setMinimumWidth(48);
    toolBar_->addWidget(zoomLabel_);
    zoomIn_ = addButton(QStringLiteral("ZoomIn"), QString(), tr("Zoom in"), "zoom-in", QStyle::SP_ArrowUp,
                        &PreviewWindow::ZoomInClick);
    fitWidth_ = addButton(QStringLiteral("FitWidth"), tr("Page Width"), tr("Fit the page's width to the window"),
                          "zoom-fit-width", QStyle::SP_TitleBarMaxButton, &PreviewWindow::FitWidthClick);
    fitPage_ = addButton(QStringLiteral("FitPage"), tr("Whole Page"), tr("Show the whole page"), "zoom-fit-page",
                         QStyle::SP_TitleBarNormalButton, &PreviewWindow::FitPageClick);
    fitWidth_->setCheckable(true);
    fitPage_->setCheckable(true);
    toolBar_->addSeparator();

    firstPage_ = addButton(QStringLiteral("FirstPage"), QString(), tr("First page (Ctrl+Home)"), "go-first",
                           QStyle::SP_MediaSkipBackward, &PreviewWindow::FirstPageClick);
    priorPage_ = addButton(QStringLiteral("PriorPage"), QString(), tr("Previous page (Page Up)"), "go-previous",
                           QStyle::SP_ArrowLeft, &PreviewWindow::PriorPageClick);
    pageLabel_ = new QLabel(toolBar_);
    pageLabel_->setObjectName(QStringLiteral("PageLabel"));
    pageLabel_->setAlignment(Qt::AlignCenter);
    pageLabel_->setMinimumWidth(110);
    toolBar_->addWidget(pageLabel_);
    nextPage_ = addButton(QStringLiteral("NextPage"), QString(), tr("Next page (Page Down)"), "go-next",
                          QStyle::SP_ArrowRight, &PreviewWindow::NextPageClick);
    lastPage_ = addButton(QStringLiteral("LastPage"), QString(), tr("Last page (Ctrl+End)"), "go-last",
                          QStyle::SP_MediaSkipForward, &PreviewWindow::LastPageClick);

    auto* spacer = new QWidget(toolBar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(spacer);
    addButton(QStringLiteral("Close"), tr("Close"), tr("Close the preview (Esc)"), "window-close",
              QStyle::SP_DialogCloseButton, &PreviewWindow::CloseClick);

    area_ = new QScrollArea(this);
    area_->setObjectName(QStringLiteral("PageArea"));
    area_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setBackgroundRole(QPalette::Dark);
    QPalette pal = area_->palette();
    pal.setColor(QPalette::Dark, kDesk);
    area_->setPalette(pal);
    view_ = new PageView(report_, area_);
    area_->setWidget(view_);
    // Installed once the view and the zoom and page buttons exist, because a resize of the
    // viewport leads through eventFilter() to applyZoom(), which uses them.
    area_->viewport()->installEventFilter(this);
    layout->addWidget(area_, 1);

    setZoom(ZoomMode::FitWidth);
    created();

    if (report_.pageCount() > 0 && report_.pageCount() <= kEarlyPdfPages) {
        const QString creator = QCoreApplication::applicationName();
        // The task reads report_ through `this`, which is why the destructor waits for it. An
        // exception inside is stored in the future and comes out at get(). The future is shared so
        // that every further export can read it again.
        earlyPdf_ = std::async(std::launch::async, [this, creator] {
                        QBuffer pdf;
                        report_.writePdf(pdf, creator);
                        return pdf.data();
                    }).share();
    }
}

// Unlike get(), wait() does not rethrow what the task threw, so a failed early PDF cannot throw
// out of the destructor.
PreviewWindow::~PreviewWindow() {
    // The early PDF reads the prepared pages: it ends before they go.
    if (earlyPdf_.valid()) earlyPdf_.wait();
}

// Appends the button to the bar, so the order of the calls is the order on screen. The lambda
// drops the signal's checked state.
QToolButton* PreviewWindow::addButton(const QString& name, const QString& text, const QString& tip,
                                      const char* themeIcon, int fallbackIcon, void (PreviewWindow::*handler)()) {
    auto* b = new QToolButton(toolBar_);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setIcon(themedIcon(themeIcon, static_cast<QStyle::StandardPixmap>(fallbackIcon), style()));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    connect(b, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    toolBar_->addWidget(b);
    return b;
}

// Brings an index outside the range to the nearest page, so Page Up on the first page (-1) stays
// at 0 and the key handling needs no check. An empty report returns before the clamp, whose upper
// bound would lie below the lower one.
void PreviewWindow::setCurrentPage(int index) {
    if (report_.pageCount() == 0) return;
    page_ = std::clamp(index, 0, report_.pageCount() - 1);
    applyZoom();
    area_->verticalScrollBar()->setValue(0);
}

void PreviewWindow::FirstPageClick() { setCurrentPage(0); }
void PreviewWindow::PriorPageClick() { setCurrentPage(page_ - 1); }
void PreviewWindow::NextPageClick() { setCurrentPage(page_ + 1); }
void PreviewWindow::LastPageClick() { setCurrentPage(report_.pageCount() - 1); }

void PreviewWindow::ZoomInClick() {
    // From a fitted zoom of 1.13 this goes to 1.25. The margin of 0.001 keeps a zoom that equals a
    // step, apart from rounding, from picking that same step again; at 6.0 no step is left and
    // nothing happens.
    for (double step : kZoomSteps)
        if (step > zoom_ + 1e-3) return setZoom(ZoomMode::Fixed, step);
}

void PreviewWindow::ZoomOutClick() {
    for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
        if (*it < zoom_ - 1e-3) return setZoom(ZoomMode::Fixed, *it);
}

void PreviewWindow::FitWidthClick() { setZoom(ZoomMode::FitWidth); }
void PreviewWindow::FitPageClick() { setZoom(ZoomMode::FitPage); }

void PreviewWindow::PrintClick() {
    try {
        report_.print(this);
    } catch (const std::exception& e) {
        messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Buttons::Ok);
    }
}

void PreviewWindow::ExportPdfClick() {
    // A file set with setExportFileName() is used as it is: no dialog, no added suffix, and the
    // remembered folder stays untouched.
    QString file = exportFile_;
    if (file.isEmpty()) {
        QString dir = lastExportDir_;
        if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (dir.isEmpty()) dir = QDir::homePath();
        QString base = report_.name().isEmpty() ? report_.title() : report_.name();
        // A report name is no path: keep what a file name may hold.
        base.replace(QLatin1Char('/'), QLatin1Char('_'));
        if (base.isEmpty()) base = QStringLiteral("Report");
        file = QFileDialog::getSaveFileName(this, tr("Export to PDF"), dir + QLatin1Char('/') + base + ".pdf",
                                            tr("PDF files (*.pdf)"));
        if (file.isEmpty()) return;
        if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".pdf");
        lastExportDir_ = QFileInfo(file).absolutePath();
    }
    // A long document takes seconds: the event loop turns between its pages so that the window repaints,
    // while its commands (and closing it, which would take the pages from under the writer) wait.
    struct Exporting {
        PreviewWindow& w;
        Exporting(PreviewWindow& window) : w(window) {
            w.exporting_ = true;
            w.toolBar_->setEnabled(false);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        ~Exporting() {
            QApplication::restoreOverrideCursor();
            w.toolBar_->setEnabled(true);
            w.exporting_ = false;
        }
    };
    try {
        // The scope ends before a catch handler runs, so the cursor and tool bar are back to
        // normal when the error message appears.
        const Exporting exporting(*this);
        if (!saveEarlyPdf(file)) report_.exportPdf(file, [] { LiveLoop::turn(); });
    } catch (const std::exception& e) {
        messageDlg(QString::fromUtf8(e.what()), MsgType::Error, Buttons::Ok);
    }
}

void PreviewWindow::formCloseQuery(bool& canClose) {
    if (exporting_) canClose = false;
}

// Waits for the early PDF if it is still being written. When that task failed, this returns false
// before any file is touched, and the caller writes the document afresh.
bool PreviewWindow::saveEarlyPdf(const QString& file) {
    if (!earlyPdf_.valid()) return false;
    QByteArray pdf;
    try {
        pdf = earlyPdf_.get();
    } catch (const std::exception&) {
        // Written again, in the file itself, which reports what went wrong.
        return false;
    }
    QFile out(file);
    // A short write counts as a failure, and flush() brings out an error that buffered data would
    // otherwise hide until the file is closed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(pdf) != pdf.size() || !out.flush())
        throw ReportError(("cannot write the file " + file).toStdString());
    out.close();
    return true;
}

void PreviewWindow::CloseClick() { close(); }

// The zoom argument counts only in Fixed mode, held between 0.25 and 6.0; for a fit mode
// applyZoom() computes the zoom.
void PreviewWindow::setZoom(ZoomMode mode, double zoom) {
    mode_ = mode;
    if (mode == ZoomMode::Fixed) zoom_ = std::clamp(zoom, kZoomSteps.front(), kZoomSteps.back());
    applyZoom();
}

void PreviewWindow::applyZoom() {
    if (mode_ != ZoomMode::Fixed && report_.pageCount() > 0) {
        const QSize real = view_->pageSize(1.0);
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // The scroll bar's width is set aside whether or not it shows, so that its appearing does
        // not call for a horizontal one. A viewport of 980 with a bar of 16 leaves 916, which
        // shows an A4 page of 794 at about 1.15. The floor of 50 keeps the zoom positive in a tiny
        // window.
        const double w = std::max(50, area_->viewport()->width() - 2 * kDeskMargin - scrollBar);
        const double h = std::max(50, area_->viewport()->height() - 2 * kDeskMargin);
        zoom_ = w / real.width();
        if (mode_ == ZoomMode::FitPage) zoom_ = std::min(zoom_, h / real.height());
        // A fit may go down to 0.1, below the smallest fixed step, to get a page into a small
        // window.
        zoom_ = std::clamp(zoom_, 0.1, kZoomSteps.back());
    }
    view_->show(page_, zoom_);
    updateControls();
}

void PreviewWindow::updateControls() {
    const int n = report_.pageCount();
    pageLabel_->setText(tr("Page %1 of %2").arg(n == 0 ? 0 : page_ + 1).arg(n));
    zoomLabel_->setText(QStringLiteral("%1%").arg(qRound(zoom_ * 100)));
    firstPage_->setEnabled(page_ > 0);
    priorPage_->setEnabled(page_ > 0);
    nextPage_->setEnabled(page_ + 1 < n);
    lastPage_->setEnabled(page_ + 1 < n);
    zoomIn_->setEnabled(zoom_ < kZoomSteps.back() - 1e-3);
    zoomOut_->setEnabled(zoom_ > kZoomSteps.front() + 1e-3);
    // A click has already toggled a checkable button, so clicking the active mode again would
    // leave it unchecked. Setting the state from mode_ restores it, and setChecked() sends no
    // clicked signal.
    fitWidth_->setChecked(mode_ == ZoomMode::FitWidth);
    fitPage_->setChecked(mode_ == ZoomMode::FitPage);
}

// Returns true for the keys it has handled. Home and End count only with Ctrl; the other keys work
// with or without it.
bool PreviewWindow::keyPreview(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
        case Qt::Key_Escape: CloseClick(); return true;
        case Qt::Key_PageDown: NextPageClick(); return true;
        case Qt::Key_PageUp: PriorPageClick(); return true;
        case Qt::Key_Home:
            if (!ctrl) return false;
            FirstPageClick();
            return true;
        case Qt::Key_End:
            if (!ctrl) return false;
            LastPageClick();
            return true;
        case Qt::Key_Plus: ZoomInClick(); return true;
        case Qt::Key_Minus: ZoomOutClick(); return true;
        default: return false;
    }
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
    Form::resizeEvent(event);
    if (mode_ != ZoomMode::Fixed) applyZoom();
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_->viewport()) {
        // The viewport also changes size without the window doing so, as when a scroll bar comes
        // or goes.
        if (event->type() == QEvent::Resize && mode_ != ZoomMode::Fixed) {
            applyZoom();
        } else if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            // Each wheel event moves at most one zoom step, however large its delta. Returning
            // true keeps the scroll area from scrolling as well; without Ctrl the event goes on
            // and scrolls.
            if (wheel->modifiers() & Qt::ControlModifier) {
                if (wheel->angleDelta().y() > 0) ZoomInClick();
                else if (wheel->angleDelta().y() < 0) ZoomOutClick();
                return true;
            }
        }
    }
    return Form::eventFilter(watched, event);
}

void showPreview(const Report& report, QWidget* owner) {
    // An error while preparing is thrown before there is a window. The window owns the prepared
    // report, and leaving this function waits for a PDF still being written.
    PreviewWindow window(report.prepare(), owner);
    window.showModal();
}

}  // namespace vt::report
