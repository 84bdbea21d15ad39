#pragma once
#include <QString>
#include <memory>

#include "Report.h"

namespace vt {
class Dataset;
}

// The chart of accounts' code list: the company name and "Account Code List" as its title, a page
// heading over the two columns, one line per account of `accounts` (number and name, in the dataset's
// order) and a footer with the print date and time and the page number.
std::unique_ptr<vt::report::Report> makeCodeListReport(vt::Dataset& accounts, const QString& companyName);

// The company name for report headings: Naam of the company details window's data source while that
// window exists, otherwise of `firma` (the open year's Firma table); empty when neither has a row.
QString companyHeading(vt::Dataset* firma);
