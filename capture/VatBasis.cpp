/*
 * Maps one INI setting to the VAT basis; nothing is kept here between calls, so each call builds
 * its IniFile again.
 */
#include "VatBasis.h"

#include "FileResolver.h"
#include "IniFile.h"
#include "ProgramFolder.h"

namespace vt::capture {

VatBasis readVatBasis(const std::filesystem::path& yearFolder) {
    const IniFile ini(resolveNoCase(yearFolder, "FAKTUUR.INI"));
    return ini.readInteger("OPSTELLING", "TIPE", 1) == 0 ? VatBasis::Payment : VatBasis::Invoice;
}

VatBasis readVatBasis() { return readVatBasis(workingFolder()); }

}  // namespace vt::capture
