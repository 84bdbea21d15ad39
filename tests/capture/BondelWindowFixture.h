#pragma once
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

#include "BondelF.h"
#include "ProgramFixture.h"

namespace vt::test {

// The bank batch window over a year of the program-folder fixture: the template's chart with its two cash
// books (900/001 "Bank", 900/002 "Petty cash"), its periods and VAT codes (0 and 2 at 0 %, 1 and 3 at
// 15 %), plus the cash-flow code "110/001" and the cost code "C01". The window is created and shown by
// openWindow(), after a test has put what it needs into the year.
class BondelWindowTest : public OpenYearTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void openWindow();
    void closeWindow();

    // A batch line stored straight into Bondel (as an earlier session of the window left it).
    void storeLine(const std::string& cashBook, int tipe, const std::string& account, const std::string& reference,
                   const std::string& amount, int vatCode = 1, bool recon = false, const std::string& date = "2024-03-01",
                   int period = 1);

    // Types a new line into a grid as a user would: Insert on its navigator, each cell by its field, then Post.
    void typeLine(DBGrid* grid, DBNavigator* nav, const std::vector<std::pair<QString, QString>>& cells);
    // The grid's cell of `field` in `row`; an invalid index when the column is not shown.
    QModelIndex cell(DBGrid* grid, int row, const QString& field) const;
    QStringList headers(DBGrid* grid) const;
    // A column of the grid's rows as shown, top to bottom.
    QStringList column(DBGrid* grid, const QString& field) const;
    // The stored lines, "GBRek|Tipe|RekNo|Verw|Inklusief|Recon", in Nr order.
    std::vector<std::string> storedLines();
    std::vector<std::string> rows(const std::string& sql);
    // Every leg's debit less its credit, exactly; and the trial balance's two totals after a recalculation.
    std::string ledgerNet();
    std::pair<std::string, std::string> trialBalance();

    TBondelForm* w = nullptr;
};

}  // namespace vt::test
