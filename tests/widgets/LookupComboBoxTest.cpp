// The lookup box: a drop-down over the rows of a dataset shown in several columns, yielding the chosen row's
// key, and, bound to a field, showing it and writing the chosen key into it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableView>

#include "Connection.h"
#include "DataControls.h"
#include "Dataset.h"
#include "LookupComboBox.h"
#include "Schema.h"
#include "TestSupport.h"

using namespace vt;

namespace {

// Sets up a small year in a temporary database: periods is the list the box offers, lines is the
// table whose Periode field it can be bound to. Tests that need the binding make it themselves.
class LookupComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        conn.open((tmp / "Test.db").string(), true);
        conn.execute(createTableSql(*findYearTable("Periodes")));
        conn.execute(createTableSql(*findYearTable("Bondel")));
        // Inserted as 2, 0, 1 so that a list reading 0, 1, 2 proves the order comes from the index
        // field and not from insertion.
        conn.execute("INSERT INTO Periodes (PeriodeNr, BeginDatum, EindDatum) VALUES "
                     "(2, '2024-04-01', '2024-04-30'), (0, '2023-03-01', '2024-02-29'), (1, '2024-03-01', '2024-03-31')");
        // One line for each case of a bound field: a key in the list, NULL, and 7, which no period
        // has.
        conn.execute("INSERT INTO Bondel (Besonderhede, Periode) VALUES ('first', 1), ('second', NULL), ('third', 7)");
        periods.setConnection(&conn);
        periods.setIndexFieldNames("PeriodeNr");
        periods.open();
        lines.setConnection(&conn);
        lines.open();
        periodSource.setDataset(&periods);
        lineSource.setDataset(&lines);
        box = new DBLookupComboBox(nullptr, "PerCombo");
        box->setKeyField("PeriodeNr");
        box->setListFields({"PeriodeNr", "BeginDatum", "EindDatum"});
        box->setListSource(&periodSource);
    }
    // Runs before the members are destroyed, so the box goes while its data sources still exist.
    void TearDown() override { delete box; }

    // Turns the box's model into one string per row with the columns joined by a bar, such as
    // "0|2023/03/01|2024/02/29".
    QStringList listed() const {
        QStringList out;
        QAbstractItemModel* m = box->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cols;
            for (int c = 0; c < m->columnCount(); ++c) cols << m->index(r, c).data().toString();
            out << cols.join("|");
        }
        return out;
    }

    // Members are destroyed in reverse order: the sources first, then the datasets, the connection
    // and the folder. A DataSource takes its listener off its dataset on destruction, so the
    // datasets must be declared before the sources.
    vt::test::TempDir tmp;
    Connection conn{"LookupTest"};
    Dataset periods{"PerTable", "Periodes"};
    Dataset lines{"Lines", "Bondel"};
    DataSource periodSource;
    DataSource lineSource;
    DBLookupComboBox* box = nullptr;
};

}  // namespace

TEST_F(LookupComboBoxTest, ListsTheRowsInTheirOrderWithEveryListColumnAndYieldsTheKey) {
    EXPECT_EQ(listed(), QStringList({"0|2023/03/01|2024/02/29", "1|2024/03/01|2024/03/31", "2|2024/04/01|2024/04/30"}));
    EXPECT_EQ(box->listView()->model(), box->model());
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(box->keyText(), "");
    EXPECT_TRUE(box->selectKey("2"));
    EXPECT_EQ(box->currentText(), "2");
    EXPECT_EQ(box->keyText(), "2");
    // A key that is not found also drops the earlier choice: keyText() goes from "2" to empty.
    EXPECT_FALSE(box->selectKey("9"));
    EXPECT_EQ(box->keyText(), "");
    EXPECT_TRUE(box->selectKey("1"));
    box->clearChoice();
    EXPECT_EQ(box->currentText(), "");
}

TEST_F(LookupComboBoxTest, ShowsTheKeyInAnotherColumnWhenTheListStartsWithAName) {
    box->setListFields({"EindDatum", "PeriodeNr"});
    ASSERT_TRUE(box->selectKey("1"));
    // The first list column gives the text shown, while the key still comes from PeriodeNr.
    EXPECT_EQ(box->currentText(), "2024/03/31");
    EXPECT_EQ(box->keyText(), "1");
}

TEST_F(LookupComboBoxTest, FollowsItsListAndKeepsTheChoiceWhileTheKeyIsStillThere) {
    ASSERT_TRUE(box->selectKey("2"));
    conn.execute("INSERT INTO Periodes (PeriodeNr, BeginDatum, EindDatum) VALUES (3, '2024-05-01', '2024-05-31')");
    // The row was written straight through the connection, so the list learns of it from this
    // refresh.
    periods.refresh();
    EXPECT_EQ(listed().size(), 4);
    EXPECT_EQ(box->keyText(), "2");
    conn.execute("DELETE FROM Periodes WHERE PeriodeNr = 2");
    periods.refresh();
    EXPECT_EQ(listed().size(), 3);
    // With row 2 gone the choice is emptied and does not jump to a neighbouring row.
    EXPECT_EQ(box->keyText(), "");
}

TEST_F(LookupComboBoxTest, BoundToAFieldItShowsTheFieldAndWritesTheChosenKey) {
    box->setDataSource(&lineSource);
    box->setDataField("Periode");
    lines.first();
    EXPECT_EQ(box->keyText(), "1");
    lines.next();
    EXPECT_EQ(box->keyText(), "");  // NULL
    lines.next();
    EXPECT_EQ(box->keyText(), "");  // 7 is not in the list
    lines.first();
    std::vector<QString> chosen;
    QObject::connect(box, &DBLookupComboBox::keyChosen, [&](const QString& k) { chosen.push_back(k); });
    const int row = box->findText("2");
    ASSERT_GE(row, 0);
    box->setCurrentIndex(row);
    // Qt emits activated only for a choice by the user, not for setCurrentIndex, so the test sends
    // the signal itself.
    emit box->activated(row);
    EXPECT_EQ(chosen, std::vector<QString>({"2"}));
    EXPECT_EQ(lines.state(), DatasetState::Edit);
    ASSERT_TRUE(lines.post());
    // A second dataset reads the table anew, so the check sees what was stored and not the edit
    // buffer of lines.
    Dataset check("Check", "Bondel");
    check.setConnection(&conn);
    check.open();
    ASSERT_TRUE(check.locate("Besonderhede", {Value(std::string("first"))}));
    EXPECT_EQ(check.field("Periode").asInteger(), 2);
    // Moving to another line shows that line's value again.
    lines.next();
    EXPECT_EQ(box->keyText(), "");
    lines.first();
    EXPECT_EQ(box->keyText(), "2");
}
