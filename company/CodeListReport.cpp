/*
 * Lays out the account code list as a report and finds the company name for report headings. The
 * bands are built first, then the dataset and the company name are attached; the name reaches the
 * title through the [CompanyName] placeholder.
 */
#include "CodeListReport.h"

#include "Dataset.h"
#include "RegistreerUnit.h"

using vt::report::BandKind;

std::unique_ptr<vt::report::Report> makeCodeListReport(vt::Dataset& accounts, const QString& companyName) {
    auto r = std::make_unique<vt::report::Report>("FR_KodeLys");
    r->setTitle("Account Code List");
    r->page.leftMm = 15;
    r->page.rightMm = 15;
    // Read after the margins are set, since the width depends on them.
    const double width = r->page.printableWidthMm();

    vt::report::Band& title = r->addBand(BandKind::ReportTitle, 20);
    title.addText({0, 0, width, 8}, "[CompanyName]").name("CompanyName").size(14).bold().center();
    title.addText({0, 9, width, 7}, "Account Code List").name("Heading").size(12).bold().center();

    vt::report::Band& header = r->addBand(BandKind::PageHeader, 8);
    header.addText({0, 1, 30, 6}, "GBRek").name("GBRekHeading").bold();
    // Column two starts at 32 mm, 2 mm after the first ends. The data band repeats these
    // positions, so change both together to keep headings above their columns.
    header.addText({32, 1, width - 32, 6}, "Rekening").name("RekeningHeading").bold();
    header.addHLine(7.5, 0, width, 0.3);

    vt::report::Band& data = r->addBand(BandKind::MasterData, 5.5);
    data.addText({0, 0, 30, 5.5}).field("GBRek").name("GBRek");
    data.addText({32, 0, width - 32, 5.5}).field("Rekening").name("Rekening");

    vt::report::Band& footer = r->addBand(BandKind::PageFooter, 9);
    footer.addHLine(1, 0, width, 0.2);
    footer.addText({0, 2.5, width / 2, 6}, "Printed: [Date], [Time]").name("Printed").size(8);
    footer.addText({width / 2, 2.5, width / 2, 6}, "Page [Page#]").name("PageNo").size(8).right();

    r->setDataset(accounts, "Kodelys");
    r->setVariable("CompanyName", vt::Value(companyName.toStdString()));
    return r;
}

QString companyHeading(vt::Dataset* firma) {
    vt::Dataset* source = nullptr;
    if (FormRegistreer && FormRegistreer->DataSource1 && FormRegistreer->DataSource1->active())
        source = FormRegistreer->DataSource1->dataset();
    else if (firma && firma->active())
        source = firma;
    // An active details window wins even when it has no row: the heading is then empty and `firma`
    // is not tried.
    if (!source || source->isEmpty()) return {};
    return QString::fromStdString(source->field("Naam").asString());
}
