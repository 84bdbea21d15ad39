#pragma once
#include <stdexcept>
#include <string>

#include "Date.h"

namespace vt {
class Connection;
}

// A head account that carries legs of its own beside sub-accounts: its balance would be counted twice
// once the sub-accounts are rolled up into it.
class EProefbalFout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace vt::ledger {

// The restriction a report puts on the engine: a filter text over the accounts (`Kodelys`) and one over
// the legs (`Transaksies`), as the ledger window's account view and leg view carry them. An empty text
// lets every row through.
struct EngineFilters {
    std::string accounts;
    std::string legs;
};

// Where a long run reports its steps; the ledger window moves its progress bar with them.
class EngineProgress {
public:
    virtual ~EngineProgress() = default;
    virtual void begin(int maximum) = 0;  // position 0, the given maximum
    virtual void step() = 0;
    virtual void reset() = 0;  // back to 0 (also after a failure)
};

// The recalculation: turns negative amounts to the other side and makes every `Hoev` of 800/000 absolute
// (over the whole year, whatever the filters), refuses a head account that has legs in view beside
// sub-accounts (EProefbalFout, before any balance is written), stores the net balance of every account
// in view, replaces the two profit legs on 500/001 and 500/002 and rolls the sub-accounts up into their
// head accounts (500/000 keeps the net of its own legs). A zero balance is stored as empty sides.
// The normalisation is committed by itself; everything else of the run in one transaction.
void recalculate(Connection& db, const EngineFilters& filters, EngineProgress* progress = nullptr);

// The per-period totals: `D0`..`D12` and `K0`..`K12` of every account from all of its legs (an empty
// period counts as 0, periods outside 0 to 12 are skipped), each period's net on one side; a net of
// exactly zero, and a side strictly between -0.01 and 0.01, are stored empty. One transaction.
void periodTotals(Connection& db, EngineProgress* progress = nullptr);
// The same over a view: only the accounts passing `view.accounts` are written, each from its legs passing
// `view.legs`; accounts outside the view keep theirs (the detailed ledgers per period).
void periodTotals(Connection& db, const EngineFilters& view, EngineProgress* progress = nullptr);

// The carry-forward of a copied year into the opening state of the new year: reconciled legs of cash
// books, debtors and creditors are folded into an "Opening balance", outstanding ones moved to period 0;
// income-statement accounts and the profit legs are cleared, the year's profit goes to 501/000 and
// balance-sheet accounts from 502/000 get a "Start balance". Every leg it deletes loses its `KredDet`
// rows. `closedYear` names the year being closed; `today` dates the new legs. One transaction.
// Expects the balances of a recalculation without filters.
void carryForward(Connection& db, const std::string& closedYear, Date today, const EngineFilters& filters = {});

// The text of the head-account error for `account`.
std::string headAccountMessage(const std::string& account);

// Removes the `KredDet` rows of the leg numbered `legNr`; returns how many there were.
int deleteDetailRows(Connection& db, long long legNr);

}  // namespace vt::ledger
