// What the ledger window's account views show after a cash-flow report worked out the per-period totals:
// the totals of an account whose legs moved since the last report, and still those of one that did not.
#include <gtest/gtest.h>

#include <QAction>
#include <string>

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
