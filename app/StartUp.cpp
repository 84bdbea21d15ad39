/*
 * Runs the program from start to exit code: names and icons, working folder, the long-lived
 * windows, the event loop, and then the release of those windows. The windows sit in global
 * pointers that are set here once and reset to null at the end. Creation and release must stay
 * mirror images, so a window added to one list belongs in the other at the opposite place.
 */
#include "StartUp.h"

#include <QApplication>
#include <QIcon>

#include "BTWZoemUnit.h"
#include "BTWunit.h"
#include "CashFlowCommands.h"
#include "CashFlowSettingsHook.h"
#include "DataUnit.h"
#include "DatumZoemUnit.h"
#include "Dialogs.h"
#include "FaktuurGeskF.h"
#include "Forms.h"
#include "GBZoemUnit.h"
#include "GrootbUnit.h"
#include "KVOpstelF.h"
#include "KVZoemUnit.h"
#include "KodelysUnit.h"
#include "KosteZoemUnit.h"
#include "MainUnit.h"
#include "OpstelUnit.h"
#include "PerZoemUnit.h"
#include "ProgramFolder.h"
#include "TransUnit.h"
#include "UnitImportInvoices.h"
#include "UnitJaarafsluit.h"

namespace vt {

void setUpIconTheme() {
    // A theme the desktop has already chosen is kept; hicolor is merely the fallback theme, so it
    // is treated like having none.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") {
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << "/usr/share/icons");
        QIcon::setThemeName("breeze");
    }
}

bool createLongLivedWindows() {
    MainForm = new TMainForm();
    // The remaining globals are still null at this point, which freeLongLivedWindows accepts.
    if (MainForm->terminated()) return false;
    FormData = new TFormData();
    TransForm = new TTransForm();
    KodelysForm = new TKodelysForm();
    BTWForm = new TBTWForm();
    // The hooks are members of the class, not of an object, so they can be set before GrootbForm
    // is created and are in place from its construction on.
    TGrootbForm::cashFlowReport = vt::cashflow::runCashFlowReport;
    openCashFlowSettings = [] {
        TKVOpstelForm window;
        window.showModal();
    };
    TGrootbForm::openDocumentHistory = vt::invoicing::openHistoryDocument;
    TGrootbForm::importInvoices = vt::invoicing::runInvoiceImport;
    GrootbForm = new TGrootbForm();
    Opstelform = new TOpstelform();
    FormJaarafsluit = new TFormJaarafsluit();
    GBZoemForm = new TGBZoemForm();
    KVZoemForm = new TKVZoemForm();
    PerZoemForm = new TPerZoemForm();
    DatumZoemForm = new TDatumZoemForm();
    BTWZoemForm = new TBTWZoemForm();
    KosteZoemForm = new TKosteZoemForm();
    return true;
}

namespace {
template <class T>
void freeWindow(T*& w) {
    // Deleting null does nothing, so this also suits a start that stopped early. Taking the
    // pointer by reference lets the global itself be reset.
    delete w;
    w = nullptr;
}
}  // namespace

void freeLongLivedWindows() {
    freeWindow(KosteZoemForm);
    freeWindow(BTWZoemForm);
    freeWindow(DatumZoemForm);
    freeWindow(PerZoemForm);
    freeWindow(KVZoemForm);
    freeWindow(GBZoemForm);
    freeWindow(FormJaarafsluit);
    freeWindow(Opstelform);
    freeWindow(GrootbForm);
    freeWindow(BTWForm);
    freeWindow(KodelysForm);
    freeWindow(TransForm);
    freeWindow(FormData);
    freeWindow(MainForm);
}

int runProgram(QApplication& app) {
    app.setApplicationName("Velkor Tellix");
    app.setApplicationDisplayName("Velkor Tellix");
    setApplicationTitle("Velkor Tellix");
    setUpIconTheme();
    // A failure here ends the start with the system's own error.
    setWorkingFolder(programFolder());
    if (!createLongLivedWindows()) {
        freeLongLivedWindows();
        return 0;
    }
    MainForm->show();
    int rc = app.exec();
    // Freed while the QApplication still exists, since Qt widgets must not outlive it.
    freeLongLivedWindows();
    return rc;
}

}  // namespace vt
