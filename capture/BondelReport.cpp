/*
 * Builds the printed batch as five bands: title, page header, one row per line, sums and page
 * footer. One table of columns drives both the headings and the data rows, so a column moves in
 * both at once. Payments and deposits share the whole layout and differ in the report name, the
 * title and the name under which the lines are bound. The datasets and the company name are
 * attached last, after the bands that refer to them by name.
 */
#include "BondelReport.h"

#include "Dataset.h"

using vt::report::BandKind;

std::unique_ptr<vt::report::Report> makeBatchReport(vt::capture::BatchPage page, vt::Dataset& lines,
                                                    vt::Dataset& cashBook, const QString& companyName) {
    const bool payments = page == vt::capture::BatchPage::Payments;
    auto r = std::make_unique<vt::report::Report>(payments ? "FR_BetalingBondel" : "FR_DepositoBondel");
    const QString title = payments ? "Payment Bundle" : "Deposit Bundle";
    r->setTitle(title);
    r->page.orientation = vt::report::Orientation::Landscape;
    r->page.leftMm = r->page.topMm = r->page.rightMm = r->page.bottomMm = 10;
    const double width = r->page.printableWidthMm();

    // Column positions: left edge and width of each column, in millimetres.
    struct Col { const char* heading; const char* field; double x, w; bool amount; };
    // Columns stand 1 mm apart up to Exclusive, which ends at 167 + 26 = 193; Details starts at
    // 196 and takes the rest, so a printable width of 277 mm gives it 81 mm. Widening one column
    // means shifting every x after it.
    const Col cols[] = {
        {"AccNo", "RekNo", 0, 20, false},        {"Period", "Periode", 21, 14, false},
        {"Date", "Datum", 36, 22, false},        {"Reference", "Verw", 59, 34, false},
        {"Invoice", "Faktuur", 94, 34, false},   {"VAT", "BTW", 129, 10, false},
        {"Inclusive", "Inklusief", 140, 26, true}, {"Exclusive", "Eksklusief", 167, 26, true},
        {"Details", "Besonderhede", 196, width - 196, false},
    };
    const vt::report::MoneyFormat plain{2, false, false};

    vt::report::Band& head = r->addBand(BandKind::ReportTitle, 27);
    head.addText({0, 0, width, 9}, "[CompanyName]").name("CompanyName").size(16).bold().center();
    head.addText({0, 10, width, 7}, title).name("Title").size(13).bold().center();
    head.addText({0, 19, 24, 6}, "Cash book").name("CashBookHeading").bold();
    // The prefix before the dot is the name given to the cash book in addDataset below; the two
    // must match.
    head.addText({25, 19, 22, 6}).field("GBTable.GBRek").name("CashBook").bold();
    head.addText({48, 19, 120, 6}).field("GBTable.Rekening").name("CashBookName").bold();

    vt::report::Band& header = r->addBand(BandKind::PageHeader, 8);
    for (const Col& c : cols) {
        vt::report::TextObject& t = header.addText({c.x, 1, c.w, 6}, c.heading).name(QString(c.field) + "Heading").bold();
        if (c.amount) t.right();
    }
    header.addHLine(7.5, 0, width, 0.3);

    vt::report::Band& data = r->addBand(BandKind::MasterData, 5.5);
    for (const Col& c : cols) {
        vt::report::TextObject& t = data.addText({c.x, 0, c.w, 5.5}).field(c.field).name(c.field);
        if (c.amount) t.money(plain).right();
    }

    vt::report::Band& sums = r->addBand(BandKind::Summary, 9);
    // Indexes 6 and 7 are the Inclusive and Exclusive entries of cols. A column inserted before
    // them shifts these indexes, and the sums would then stand under the wrong columns.
    sums.addHLine(1, cols[6].x, cols[7].x + cols[7].w, 0.3);
    sums.addText({cols[6].x, 2, cols[6].w, 6}).sum("Inklusief").money(plain).name("TotalInclusive").bold().right();
    sums.addText({cols[7].x, 2, cols[7].w, 6}).sum("Eksklusief").money(plain).name("TotalExclusive").bold().right();

    vt::report::Band& foot = r->addBand(BandKind::PageFooter, 9);
    foot.addHLine(1, 0, width, 0.2);
    foot.addText({0, 2.5, width / 2, 6}, "Page: [Page#]").name("PageNo").size(8);
    foot.addText({width / 2, 2.5, width / 2, 6}, "Printed: [Date], [Time]").name("Printed").size(8).right();

    r->setDataset(lines, payments ? "FRDS_BetTable" : "FRDS_DepTable");
    r->addDataset("GBTable", cashBook);
    r->setVariable("CompanyName", vt::Value(companyName.toStdString()));
    return r;
}
