#pragma once
#include <QString>

#include "DataControls.h"
#include "Dialogs.h"
#include "Posting.h"

namespace vt::capture {

// Runs a batch window's posting: the database's error is shown in a box once everything has been rolled
// back. True when the window must read its lines again (posted, or a failure that may have moved them).
inline bool postFromWindow(Connection& db, PostingSteps& steps) {
    steps.failed = [](const std::string& error) {
        messageDlg(QString::fromStdString(error), MsgType::Error, Buttons::Ok);
    };
    PostingOutcome outcome = PostingOutcome::Declined;
    if (!guarded([&] { outcome = runPosting(db, steps); })) return false;
    return outcome == PostingOutcome::Posted || outcome == PostingOutcome::Failed;
}

}  // namespace vt::capture
