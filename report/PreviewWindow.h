#pragma once
#include <QByteArray>
#include <QString>
#include <future>

#include "Forms.h"
#include "PreparedReport.h"

class QLabel;
class QScrollArea;
class QToolButton;
class QToolBar;

namespace vt::report {

class PageView;

// The print preview: the pages of a prepared report on a grey desk, with zoom, page navigation,
// printing and PDF export. It is modal (showModal) and its caption is the report's title.
//
// Components: the buttons "FirstPage", "PriorPage", "NextPage", "LastPage", "ZoomOut", "ZoomIn",
// "FitWidth", "FitPage", "Print", "ExportPdf" and "Close"; the labels "PageLabel" ("Page 1 of 3") and
// "ZoomLabel"; the scroll area "PageArea".
class PreviewWindow : public Form {
    Q_OBJECT
public:
    enum class ZoomMode { Fixed, FitWidth, FitPage };

    explicit PreviewWindow(PreparedReport report, QWidget* owner = nullptr);
    ~PreviewWindow() override;

    const PreparedReport& report() const { return report_; }
    int currentPage() const { return page_; }  // 0-based
    void setCurrentPage(int index);
    ZoomMode zoomMode() const { return mode_; }
    double zoom() const { return zoom_; }  // 1.0 shows the page at its real size

    // The file "ExportPdf" writes to without asking; empty (the default) asks in a save dialog.
    void setExportFileName(const QString& file) { exportFile_ = file; }

    void FirstPageClick();
    void PriorPageClick();
    void NextPageClick();
    void LastPageClick();
    void ZoomInClick();
    void ZoomOutClick();
    void FitWidthClick();
    void FitPageClick();
    void PrintClick();
    void ExportPdfClick();
    void CloseClick();

protected:
    bool keyPreview(QKeyEvent* event) override;
    void formCloseQuery(bool& canClose) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* addButton(const QString& name, const QString& text, const QString& tip, const char* themeIcon,
                           int fallbackIcon, void (PreviewWindow::*handler)());
    void setZoom(ZoomMode mode, double zoom = 1.0);
    void applyZoom();
    void updateControls();
    // Saves the early PDF as `file`; false when there is none. Throws ReportError when the file cannot
    // be written.
    bool saveEarlyPdf(const QString& file);

    PreparedReport report_;
    // A short report's PDF, written on another thread while the preview opens, so that "ExportPdf" has
    // only to save it; a long report is written when it is asked for.
    std::shared_future<QByteArray> earlyPdf_;
    int page_ = 0;
    ZoomMode mode_ = ZoomMode::FitWidth;
    double zoom_ = 1.0;
    QString exportFile_;
    QString lastExportDir_;
    bool exporting_ = false;  // a PDF is being written: the window repaints, its commands wait

    QToolBar* toolBar_ = nullptr;
    QToolButton *firstPage_ = nullptr, *priorPage_ = nullptr, *nextPage_ = nullptr, *lastPage_ = nullptr;
    QToolButton *zoomIn_ = nullptr, *zoomOut_ = nullptr, *fitWidth_ = nullptr, *fitPage_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QScrollArea* area_ = nullptr;
    PageView* view_ = nullptr;
};

// Prepares the report and shows it in a modal preview; returns when the preview is closed.
void showPreview(const Report& report, QWidget* owner = nullptr);

}  // namespace vt::report
