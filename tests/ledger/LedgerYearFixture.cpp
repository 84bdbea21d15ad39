/*
 * Builds on the open-year fixture: set-up first lets the base prepare the year, then empties four
 * tables over the year's connection and writes thirteen consecutive month periods. The ledger
 * windows are created after the base's windows and deleted before them, in reverse order, with
 * their global pointers reset to null.
 */
#include "LedgerYearFixture.h"

#include "DataUnit.h"
#include "Date.h"
#include "GrootbUnit.h"
#include "UnitJaarafsluit.h"

namespace vt::test {

void LedgerYearTest::SetUp() {
    OpenYearTest::SetUp();
    yearDir = year;
    db().execute("DELETE FROM Kodelys; DELETE FROM Transaksies; DELETE FROM KredDet; DELETE FROM Periodes;");
    for (int p = 0; p <= 12; ++p) {
        // Period 0 is the month before March: 2024-02-01 to 2024-02-29. Period 12 ends on
        // 2025-02-28.
        const Date begin = Date::fromYmd(2024, 3, 1).value().addMonths(p - 1);
        const Date end = begin.addMonths(1).addDays(-1);
        db().execute("INSERT INTO Periodes (PeriodeNr, BeginDatum, EindDatum) VALUES (" + std::to_string(p) + ", '" +
                     begin.toIso() + "', '" + end.toIso() + "')");
    }
}

void LedgerYearTest::TearDown() {
    if (GrootbForm && GrootbForm->isVisible()) GrootbForm->close();
    OpenYearTest::TearDown();
}

void LedgerYearTest::createWindows() {
    OpenYearTest::createWindows();
    GrootbForm = new TGrootbForm();
    FormJaarafsluit = new TFormJaarafsluit();
}

void LedgerYearTest::freeWindows() {
    delete FormJaarafsluit;
    FormJaarafsluit = nullptr;
    delete GrootbForm;
    GrootbForm = nullptr;
    OpenYearTest::freeWindows();
}

Connection& LedgerYearTest::db() { return FormData->ConnectionYear; }

void LedgerYearTest::account(const std::string& no, const std::string& name) {
    db().execute("INSERT INTO Kodelys (GBRek, Rekening) VALUES ('" + no + "', '" + name + "')");
}

}  // namespace vt::test
