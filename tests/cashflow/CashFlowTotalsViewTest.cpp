// What the ledger window's account views show after a cash-flow report worked out the per-period totals:
// the totals of an account whose legs moved since the last report, and still those of one that did not.
#include <gtest/gtest.h>

#include <QAction>
#include <optional>
#include <string>
#include <vector>

#include "CashFlowFrame.h"
#include "CashFlowSupport.h"
#include "Dataset.h"
#include "GrootbUnit.h"
#include "ModalDriver.h"

using namespace vt;

namespace {

class CashFlowTotalsView : public test::CashFlowYearTest {
protected:
    // The amount `field` of account `acc` as the dataset shows it ("~" when empty).
    static std::string shown(Dataset& ds, const std::string& acc, const std::string& field) {
        const int gb = ds.fieldIndex("GBRek"), f = ds.fieldIndex(field);
        for (int r = 0; r < ds.recordCount(); ++r) {
            if (ds.valueAt(r, gb).toString() != acc) continue;
            const Value v = ds.valueAt(r, f);
            return v.isNull() ? "~" : v.toMoney().toPlainString();
        }
        return "no account " + acc;
    }
    void runPerPeriod(const char* name) {
        test::ModalDriver driver;
        driver.expectWindow(preview(name));
        command("OpsommingperPeriode1")->trigger();
        EXPECT_EQ(driver.pending(), 0) << name;
        EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join(" / ").toStdString();
    }
};

TEST_F(CashFlowTotalsView, TheAccountViewsShowTheTotalsOfTheLastReport) {
    accounts({"100/001", "200/001", "900/001"});
    leg("100/001", 1, "", "50");
    leg("900/001", 1, "50", "");
    leg("200/001", 2, "20", "");
    leg("900/001", 2, "", "20");
    struct Shown {
        const char *acc, *field, *amount;
    };
    auto expectShown = [](const char* when, std::initializer_list<Shown> want) {
        for (Dataset* ds : {GrootbForm->Table1, GrootbForm->HTable})
            for (const Shown& s : want) EXPECT_EQ(shown(*ds, s.acc, s.field), s.amount) << when << ": " << ds->name() << " " << s.acc << " " << s.field;
    };
    withWindow([&] {
        runPerPeriod("first");
        expectShown("first", {{"100/001", "K1", "50"}, {"200/001", "D2", "20"}, {"900/001", "D1", "50"},
                              {"900/001", "K2", "20"}, {"100/001", "K3", "~"}});
        // The books move for two accounts; the expense account stays as it was.
        leg("100/001", 3, "", "30");
        leg("900/001", 3, "30", "");
        runPerPeriod("second");
        expectShown("second", {{"100/001", "K1", "50"}, {"100/001", "K3", "30"}, {"200/001", "D2", "20"},
                               {"900/001", "D3", "30"}, {"900/001", "K2", "20"}});
    });
    expectClean();
}

}  // namespace

namespace {

class CashFlowReportTable : public test::CashFlowYearTest {
protected:
    // The rows as the dataset over KVloei shows them, label and P1..P3 ("~" when empty).
    static std::vector<std::string> shownRows(Dataset& table) {
        std::vector<std::string> out;
        const int desc = table.fieldIndex("Beskrywing");
        for (int r = 0; r < table.recordCount(); ++r) {
            std::string row = table.valueAt(r, desc).toString();
            for (int p = 1; p <= 3; ++p) {
                const Value v = table.valueAt(r, table.fieldIndex("P" + std::to_string(p)));
                row += "|" + (v.isNull() ? std::string("~") : v.toMoney().toPlainString());
            }
            out.push_back(row);
        }
        return out;
    }
    // The labels of KVloei in RecNo order, as the file holds them.
    std::string labels() {
        std::string out;
        for (const test::CashTableRow& r : kvloei()) out += (out.empty() ? "" : ",") + r[0];
        return out;
    }
    static cashflow::CashRow row(const char* label, std::optional<Money> p1, std::optional<Money> p3 = {}) {
        cashflow::CashRow r{QString::fromUtf8(label), {}};
        r.amounts[0] = p1;
        r.amounts[2] = p3;
        return r;
    }
};

// A report replaces the last one whole, in RecNo order, its labels whole and its amounts as written; a
// report whose row cannot be written leaves the last one in the table and in the view.
TEST_F(CashFlowReportTable, AReportReplacesTheLastOneWholeOrNotAtAll) {
    Dataset table("KTable", "KVloei");
    table.setConnection(&db());
    table.setIndexFieldNames("RecNo");
    table.open();
    const std::string longLabel(64, 'L');
    cashflow::writeReport(db(), table, {row("Old A", Money::fromUnits(15000)), row("Old B", std::nullopt)});
    cashflow::writeReport(db(), table,
                          {row("Begin bank", Money::fromWhole(12), Money::fromUnits(-1234)), row(longLabel.c_str(), Money()),
                           row("Eind", std::nullopt)});
    const std::vector<std::string> written = {"Begin bank|12|~|-0.1234", longLabel + "|0|~|~", "Eind|~|~|~"};
    EXPECT_EQ(shownRows(table), written);
    EXPECT_EQ(labels(), "Begin bank," + longLabel + ",Eind");

    db().execute("CREATE TRIGGER Refuse BEFORE INSERT ON KVloei WHEN new.Beskrywing = 'Boom' BEGIN "
                 "SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(cashflow::writeReport(db(), table, {row("New", Money::fromWhole(1)), row("Boom", std::nullopt)}),
                 std::runtime_error);
    EXPECT_EQ(shownRows(table), written);
    EXPECT_EQ(labels(), "Begin bank," + longLabel + ",Eind");
}

}  // namespace
