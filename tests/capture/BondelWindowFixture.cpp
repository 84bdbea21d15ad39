/*
 * Puts the bank batch window on top of an open year and gives tests three ways in: lines written
 * straight to the database, lines typed through the grid, and queries on what was stored. A test
 * stores its lines first and then opens the window, which reads them at that point. Window and
 * helpers share the connection in FormData, so the window has to go before the base fixture closes
 * the year. The ledger helpers check a posting twice, from the raw legs and through the
 * recalculated chart.
 */
#include "BondelWindowFixture.h"

#include <sqlite3.h>

#include <QApplication>
#include <QHeaderView>

#include "Connection.h"
#include "DataUnit.h"
#include "LedgerEngine.h"
#include "ModalDriver.h"
#include "StatementReports.h"

namespace vt::test {

void BondelWindowTest::SetUp() {
    OpenYearTest::SetUp();
    exec("INSERT INTO KVRek (KVRek, Rekening) VALUES ('110/001', 'Rent')");
    exec("INSERT INTO CostRek (Kode, Beskrywing) VALUES ('C01', 'Head office')");
    // Ties an account to the cash-flow code added above, so that choosing 400/003 in a lookup has
    // a code to bring along.
    exec("UPDATE Kodelys SET KvRek = '110/001' WHERE GBRek = '400/003'");
    exec("UPDATE Firma SET Naam = 'Acme Traders'");
}

void BondelWindowTest::TearDown() {
    // Must come before the base TearDown, which closes the connection the window's tables read
    // from.
    closeWindow();
    OpenYearTest::TearDown();
}

// Closing first lets a test call this in a loop: each call gives a fresh window that reads the
// year as it now stands.
void BondelWindowTest::openWindow() {
    closeWindow();
    w = new TBondelForm();
    BondelForm = w;
    w->show();
    QApplication::processEvents();
}

void BondelWindowTest::closeWindow() {
    // Called from openWindow() and from TearDown(), so having no window is a normal case.
    if (!w) return;
    w->hide();
    delete w;
    w = nullptr;
    // The global is cleared together with w; left set, it would point to a deleted window.
    BondelForm = nullptr;
}

void BondelWindowTest::storeLine(const std::string& cashBook, int tipe, const std::string& account,
                                 const std::string& reference, const std::string& amount, int vatCode, bool recon,
                                 const std::string& date, int period) {
    Connection& db = FormData->ConnectionYear;
    sqlite3_stmt* st = db.prepare(
        "INSERT INTO Bondel (GBRek, RekNo, Periode, Datum, Verw, Faktuur, Besonderhede, BTW, Inklusief, Recon, Tipe) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const std::string invoice = "F-" + reference;
    const std::string text = "Line " + reference;
    // SQLITE_TRANSIENT makes SQLite take its own copy of each text, so the strings need not
    // outlive the call.
    sqlite3_bind_text(st, 1, cashBook.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, account.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 3, period);
    sqlite3_bind_text(st, 4, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 5, reference.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 6, invoice.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 7, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 8, vatCode);
    // The amount must be a plain number such as "-12.34"; std::stod throws on text it cannot read.
    sqlite3_bind_double(st, 9, std::stod(amount));
    sqlite3_bind_int(st, 10, recon ? 1 : 0);
    sqlite3_bind_int(st, 11, tipe);
    const int rc = sqlite3_step(st);
    // The statement is reset and its bindings dropped before the assertion, which returns on
    // failure; after it, a failed insert would leave the statement in use.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    ASSERT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db.handle());
}

QModelIndex BondelWindowTest::cell(DBGrid* grid, int row, const QString& field) const {
    const auto& cols = grid->columns();
    for (int c = 0; c < cols.size(); ++c)
        if (cols[c].fieldName == field) return grid->model()->index(row, c);
    return {};
}

void BondelWindowTest::typeLine(DBGrid* grid, DBNavigator* nav, const std::vector<std::pair<QString, QString>>& cells) {
    click(nav->button(NavButton::Insert));
    // Insert puts the new line at the bottom of the grid, so the last row is the one to fill.
    const int row = grid->model()->rowCount() - 1;
    for (const auto& [field, text] : cells) {
        const QModelIndex at = cell(grid, row, field);
        ASSERT_TRUE(at.isValid()) << field.toStdString();
        grid->model()->setData(at, text);
    }
    // Post is clicked only while enabled, since the line may no longer be open for editing once
    // its cells are written.
    if (nav->button(NavButton::Post)->isEnabled()) click(nav->button(NavButton::Post));
}

QStringList BondelWindowTest::headers(DBGrid* grid) const {
    QStringList out;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        out << grid->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return out;
}

QStringList BondelWindowTest::column(DBGrid* grid, const QString& field) const {
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r) out << cell(grid, r, field).data().toString();
    return out;
}

std::vector<std::string> BondelWindowTest::rows(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    sqlite3* db = FormData->ConnectionYear.handle();
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
        return out;
    }
    // Columns are joined with "|" and a null becomes "~", which keeps it distinct from an empty
    // text.
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            if (i) row += "|";
            const auto* t = sqlite3_column_text(st, i);
            row += t ? reinterpret_cast<const char*>(t) : "~";
        }
        out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
}

std::vector<std::string> BondelWindowTest::storedLines() {
    return rows("SELECT GBRek, Tipe, RekNo, Verw, printf('%.2f', Inklusief), Recon FROM Bondel ORDER BY Nr");
}

std::string BondelWindowTest::ledgerNet() {
    Money net;
    // Summing as Money instead of in SQL avoids binary rounding, so a balanced ledger gives
    // exactly "0". Text that does not parse counts as zero.
    for (const std::string& r : rows("SELECT COALESCE(Debiet, 0), COALESCE(Krediet, 0) FROM Transaksies")) {
        const size_t bar = r.find('|');
        net += Money::parse(r.substr(0, bar)).value_or(Money()) - Money::parse(r.substr(bar + 1)).value_or(Money());
    }
    return net.toPlainString();
}

std::pair<std::string, std::string> BondelWindowTest::trialBalance() {
    // The recalculation comes before the chart is opened, so that the totals are taken from
    // balances that include the legs just posted.
    ledger::recalculate(FormData->ConnectionYear, {});
    Dataset chart("Kodelys", "Kodelys");
    chart.setConnection(&FormData->ConnectionYear);
    chart.setIndexFieldNames("GBRek");
    chart.open();
    const ledger::StatementTotals t = ledger::statementTotals(ledger::Statement::TrialBalance, chart);
    return {t.debit.toPlainString(), t.credit.toPlainString()};
}

}  // namespace vt::test
