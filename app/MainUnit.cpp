/*
 * Carries the program from start to exit around one fixed-size window whose toolbar opens the
 * dialogs for company-years. The constructor builds the widgets; formCreate then decides from a
 * marker file and the data template whether the run may go on, and leaves the verdict in
 * terminated_. formShow opens the main database and looks for an update, and formClose removes the
 * marker and quits the application. Dialogs live for one click through runDialog, and their global
 * pointers let other units reach the one that is open.
 */
#include "MainUnit.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <fstream>

#include "BackupF.h"
#include "DataUnit.h"
#include "Desktop.h"
#include "Dialogs.h"
#include "FileResolver.h"
#include "FtpDownload.h"
#include "InstallSettings.h"
#include "NuweUnit.h"
#include "OpenUnit.h"
#include "UitwisUnit.h"
#include "ProgramFolder.h"
#include "UpdateCheck.h"
#include "YearContext.h"

namespace fs = std::filesystem;
using namespace vt;

TMainForm* MainForm = nullptr;

namespace {

// The program's logo, drawn rather than shipped: a ledger page with a rising line.
QPixmap logoPixmap(int size) {
    // Coordinates and pen widths are fractions of size, so one drawing serves both the 64-pixel
    // window icon and the 48-pixel toolbar picture.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF page(size * 0.12, size * 0.08, size * 0.76, size * 0.84);
    p.setPen(QPen(QColor(60, 80, 120), size / 40.0));
    p.setBrush(QColor(250, 250, 245));
    p.drawRoundedRect(page, size * 0.06, size * 0.06);
    p.setPen(QPen(QColor(170, 180, 200), size / 60.0));
    // Five rules at sixths of the page height. With size 100 the page starts at 8 and is 84 high,
    // so they lie 14 apart, at 22, 36, 50, 64 and 78.
    for (int i = 1; i < 6; ++i) {
        qreal y = page.top() + page.height() * i / 6.0;
        p.drawLine(QPointF(page.left() + size * 0.06, y), QPointF(page.right() - size * 0.06, y));
    }
    p.setPen(QPen(QColor(30, 120, 60), size / 18.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPolygonF line;
    // Y grows downwards, so a smaller y is higher: with size 100 the points are (22, 77), (42,
    // 60), (57, 66) and (78, 26), a rise with one dip.
    line << QPointF(page.left() + size * 0.1, page.bottom() - size * 0.15)
         << QPointF(page.left() + size * 0.3, page.bottom() - size * 0.32)
         << QPointF(page.left() + size * 0.45, page.bottom() - size * 0.26)
         << QPointF(page.right() - size * 0.1, page.top() + size * 0.18);
    p.drawPolyline(line);
    return pm;
}

// A desktop without an icon theme, or a theme that lacks this name, gives a null icon; the style's
// standard picture then keeps the button from being blank.
QIcon themedIcon(const QString& name, QStyle::StandardPixmap fallback) {
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull()) icon = qApp->style()->standardIcon(fallback);
    return icon;
}

}  // namespace

TMainForm::TMainForm(QWidget* owner) : Form(owner, "MainForm") {
    // Set before created(), because formCreate passes the window title on to setProgramContext.
    setWindowTitle("Velkor Tellix");
    // A fixed-size window with only the system menu and the minimise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(820, 460);
    setWindowIcon(QIcon(logoPixmap(64)));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName("ToolBar");
    // A plain child widget does not fill its own background by default; without this the bar
    // colour set below would not show.
    bar->setAutoFillBackground(true);
    QPalette bp = bar->palette();
    bp.setColor(QPalette::Window, QColor(236, 239, 244));
    bar->setPalette(bp);
    auto* tools = new QHBoxLayout(bar);
    tools->setContentsMargins(8, 6, 8, 6);
    tools->setSpacing(4);
    Image1 = new QLabel(bar);
    Image1->setObjectName("Image1");
    Image1->setPixmap(logoPixmap(48));
    tools->addWidget(Image1);
    tools->addSpacing(10);

    // The buttons start as children of the window; adding them to the bar's layout below makes the
    // bar their parent.
    NuweButton = makeButton("NuweButton", "New", "document-new", QString());
    OpenButton = makeButton("OpenButton", "Open", "document-open", QString());
    RugsteunButton = makeButton("RugsteunButton", "Backup", "document-save-all", QString());
    SpeedButton2 = makeButton("SpeedButton2", "User Manual", "help-contents", "User Manual in Afrikaans only");
    SpeedButton1 = makeButton("SpeedButton1", "Learning Accounting", "accessories-dictionary",
                              "Learning Accounting - Afrikaans only");
    UitwisButton = makeButton("UitwisButton", "Delete", "edit-delete", QString());
    HerstelButton = makeButton("HerstelButton", "Fix Data", "tools-wizard", QString());
    ExitButton = makeButton("ExitButton", QString(), "application-exit", "Exit");
    for (QToolButton* b : {NuweButton, OpenButton, RugsteunButton, SpeedButton2, SpeedButton1, UitwisButton,
                           HerstelButton})
        tools->addWidget(b);
    tools->addStretch(1);
    tools->addWidget(ExitButton);
    root->addWidget(bar);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);

    Banner = new QLabel(this);
    Banner->setObjectName("Banner");
    Banner->setAlignment(Qt::AlignCenter);
    QFont bf("Arial", 34);
    bf.setBold(true);
    bf.setItalic(true);
    Banner->setFont(bf);
    QPalette lp = Banner->palette();
    lp.setColor(QPalette::WindowText, QColor(128, 128, 128));
    Banner->setPalette(lp);
    // The stretch of 1 gives the banner the spare height, which keeps the message line at the
    // bottom edge.
    root->addWidget(Banner, 1);

    Boodskap = new QLineEdit(this);
    Boodskap->setObjectName("Boodskap");
    Boodskap->setReadOnly(true);
    // A read-only field would still take the focus from Tab or a click; this one is for reading
    // only.
    Boodskap->setFocusPolicy(Qt::NoFocus);
    QPalette mp = Boodskap->palette();
    mp.setColor(QPalette::Base, mp.color(QPalette::ToolTipBase));
    mp.setColor(QPalette::Text, mp.color(QPalette::ToolTipText));
    Boodskap->setPalette(mp);
    auto* msgRow = new QHBoxLayout;
    msgRow->setContentsMargins(16, 0, 16, 16);
    msgRow->addWidget(Boodskap);
    root->addLayout(msgRow);

    connect(NuweButton, &QToolButton::clicked, this, &TMainForm::NuweButtonClick);
    connect(OpenButton, &QToolButton::clicked, this, &TMainForm::OpenButtonClick);
    connect(RugsteunButton, &QToolButton::clicked, this, &TMainForm::RugsteunButtonClick);
    connect(SpeedButton2, &QToolButton::clicked, this, &TMainForm::SpeedButton2Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TMainForm::SpeedButton1Click);
    connect(UitwisButton, &QToolButton::clicked, this, &TMainForm::UitwisButtonClick);
    connect(HerstelButton, &QToolButton::clicked, this, &TMainForm::HerstelButtonClick);
    connect(ExitButton, &QToolButton::clicked, this, &TMainForm::ExitButtonClick);


    // Comes last: formCreate writes to Banner, so the widgets must exist by then.
    created();
}

// An empty caption gives an icon-only button 48 wide instead of one at least 76 wide with text
// below the icon. An empty hint falls back to the caption, so a button with neither would have no
// tooltip; Exit has an empty caption and therefore passes a hint.
QToolButton* TMainForm::makeButton(const char* name, const QString& caption, const QString& icon,
                                   const QString& hint) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint.isEmpty() ? caption : hint);
    b->setAutoRaise(true);
    b->setIcon(themedIcon(icon, QStyle::SP_FileIcon));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
    b->setMinimumWidth(caption.isEmpty() ? 48 : 76);
    return b;
}

// The computer name is part of the file name, so computers that share one program folder do not
// see each other's marker. On a computer named PC1 it is PC1_Open.qv.
fs::path TMainForm::markerFile() const { return programFolder() / (computerName() + "_Open.qv"); }

// Setting terminated_ and returning is how this step ends the program: it cannot stop the
// construction, so the code that creates the window has to ask terminated() afterwards.
void TMainForm::formCreate() {
    const fs::path marker = markerFile();
    bool ignored = false;
    // The marker shows that a run began and has not removed it, which is also the case after a
    // crash. That is why the user may choose Ignore and go on.
    if (fs::exists(marker)) {
        int answer = messageDlg("Please wait. The programme is already open in the background.",
                                MsgType::Confirmation, Buttons::IgnoreClose);
        if (answer != mrIgnore) {
            terminated_ = true;
            return;
        }
        // With the error_code form a marker that cannot be removed does not throw, and the start
        // goes on.
        std::error_code ec;
        fs::remove(marker, ec);
        ignored = true;  // this run goes on without a marker of its own
    }
    if (!findNoCase(programFolder(), "VelkorTellixDataFile.db")) {
        showMessage("Using the Oorskakel.exe program, you must first upgrade the data files in the main directory.");
        terminated_ = true;
        return;
    }
    // Written only once the template is known to be there, so a start that ends here leaves no marker.
    if (!ignored) std::ofstream(marker) << "Open\n";
    Banner->setText("Velkor Tellix 2024e");
    Eng = true;
    setProgramContext(windowTitle(), Eng);
}

// Runs for a start that ended early too, when formCreate returned before setting the context.
TMainForm::~TMainForm() { clearProgramContext(); }

void TMainForm::formShow() {
    // The window can be shown again after being hidden; centring, opening the database and the
    // update check belong to the first show alone.
    if (shownOnce_) return;
    shownOnce_ = true;
    if (QScreen* screen = this->screen()) {
        QRect area = screen->availableGeometry();
        // Centres within the area left free by task bars. In an area of 1920 by 1080 at the origin
        // the centre is (959, 539), and taking off half of 820 by 460 puts the corner at (549,
        // 309).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    try {
        FormData->ConnectionHoofgids.open((programFolder() / "VelkorTellixDataFile.db").string());
    } catch (const std::exception& e) {
        messageDlg(QString::fromStdString(e.what()), MsgType::Error, Buttons::Ok);
        // Without the main database the update check is skipped, but the window stays open.
        return;
    }
    // The download goes first so that the check can read a fresh version file. A failed download
    // does not stop the check.
    GetLatestUpdate();
    CheckForUpdate();
}

void TMainForm::GetLatestUpdate() {
    std::string error;
    FtpSource src = InstallSettings::updateSource(kVersionFileName);
    if (!ftpDownload(src, programFolder() / kVersionFileName, error)) showMessage("Couldn't connect to the internet.");
}

void TMainForm::CheckForUpdate() {
    auto line = readFirstLine(workingFolder() / kVersionFileName);
    // With no first line to read, the message line keeps its present state and no update is
    // announced.
    if (!line) return;
    VersionLine v = parseVersionLine(*line);
    if (isNewerVersion(v.version))
        messageDlg("A new update for Velkor Tellix is available. Please close Velkor Tellix before installing the UPDATE.",
                   MsgType::Information, Buttons::Ok);
    // A message of exactly one space is the sign for "no message" and hides the line. Other text
    // is shown, an empty message included.
    if (v.message == " ") {
        Boodskap->hide();
    } else {
        Boodskap->setText(QString::fromStdString(v.message));
        Boodskap->show();
    }
}

// The marker is removed before the reminder is shown, so it is already gone while that box waits
// for an answer. A missing marker, as after Ignore at the start, is no error here.
void TMainForm::formClose(CloseAction& action) {
    std::error_code ec;
    fs::remove(markerFile(), ec);
    messageDlg("You have chosen to exit the program - Regular and reliable backups are strongly encouraged",
               MsgType::Information, Buttons::Ok);
    // The window is hidden and not freed; quit() then ends the event loop.
    action = CloseAction::Hide;
    QApplication::quit();
}

namespace {

// The dialogs of the toolbar are created for one use and freed afterwards, also when showing them fails.
template <class T>
void runDialog(T*& instance) {
    // The global gets its value once the constructor has returned, so code run during construction
    // cannot rely on it. Free holds a reference to the global itself, so it is null again after
    // the dialog, and a null pointer means "not open".
    instance = new T();
    struct Free {
        T*& p;
        ~Free() { delete p; p = nullptr; }
    } free{instance};
    instance->showModal();
}

}  // namespace

void TMainForm::NuweButtonClick() {
    // A new year starts from the program folder, whatever folder was the working one before.
    setWorkingFolder(programFolder());
    runDialog(FormNuwe);
}
void TMainForm::OpenButtonClick() { runDialog(FormOpen); }
void TMainForm::RugsteunButtonClick() { runDialog(BackupForm); }
void TMainForm::UitwisButtonClick() { runDialog(FormUitwis); }

// Both manuals are looked up in the folder that is the working one at the moment of the click.
void TMainForm::SpeedButton2Click() { openDocument(QString::fromStdString((workingFolder() / "TELLIXHANDLEIDING .pdf").string())); }
void TMainForm::SpeedButton1Click() { openDocument(QString::fromStdString((workingFolder() / "BOEKHOUDING.pdf").string())); }

void TMainForm::HerstelButtonClick() {
    // Closing the question counts as No, since anything but Yes stops here.
    if (messageDlg("Fix current data?", MsgType::Warning, Buttons::YesNo) != mrYes) return;
    // Only the repair tool of our own program folder, by its absolute path: never one found on the search path.
    startProgram(QString::fromStdString((programFolder() / "Reparasie32.exe").string()));
}

// Takes the same way out as the window's close button, so that the marker is removed and the
// reminder shown.
void TMainForm::ExitButtonClick() { close(); }
