#pragma once
#include <string>

namespace vt {
class Connection;
}

namespace vt::ledger {

// The type of the posted document that a leg names in its `Faktuur`, found in the document history without
// regard to case, the leg's own spelling first: -1 when the history holds no such document. One look-up on
// the history's number index, however many documents it holds: the ledger asks it at every leg it moves to.
int documentTypeOfLeg(Connection& year, const std::string& faktuur);

// The statement of that look-up, so that its plan can be looked at.
extern const char* const kDocumentTypeQuery;

}  // namespace vt::ledger
