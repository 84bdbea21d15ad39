// The ledger window on a year, as the benchmarks that drive its commands open and close it.
#pragma once

#include <filesystem>
#include <string>

#include "BenchWindows.h"
#include "DataUnit.h"
#include "DatumZoemUnit.h"
#include "GrootbUnit.h"
#include "UnitJaarafsluit.h"

namespace vt::bench {

// The program folder set and current, the data window, the date lookup, the ledger and the year-end windows
// made, and the year `yearName` of the folder opened on them (not yet shown).
inline void openLedgerYear(const std::filesystem::path& programDir, const std::string& yearName) {
    enterProgram(programDir, programDir);
    FormData = new TFormData();
    DatumZoemForm = new TDatumZoemForm();
    GrootbForm = new TGrootbForm();
    FormJaarafsluit = new TFormJaarafsluit();
    openYearFile(programDir, yearName);
}

// The year closed, the windows gone and the program context cleared again.
inline void closeLedgerYear() {
    GrootbForm->hide();
    closeYearFile();
    freeWindow(FormJaarafsluit);
    freeWindow(GrootbForm);
    freeWindow(DatumZoemForm);
    freeWindow(FormData);
    leaveProgram();
}

}  // namespace vt::bench
