#pragma once
#include <filesystem>

namespace vt::capture {

// On which basis the year accounts for VAT. Under payment basis the VAT of a debtor's or creditor's entry
// waits on the provision account until it is paid; cheques and deposits are then not captured one by one.
enum class VatBasis { Payment, Invoice };

// The VAT basis of the year whose folder is `yearFolder`: the integer key "TIPE" of section "OPSTELLING" of
// its "FAKTUUR.INI" (the file found under whatever case it is spelt in); 0 is payment basis, any other
// number invoice basis. A missing file, section or key, and a value that is not a whole number, read as 1:
// invoice basis. Every reader of the setting goes through here, so that all of them agree.
VatBasis readVatBasis(const std::filesystem::path& yearFolder);

// The same for the open year, through the working folder (the year folder while a year is open).
VatBasis readVatBasis();

}  // namespace vt::capture
