/*
 * Keeps one YearContext for the whole process, created on first use. The setters change it through
 * context(), while readers get a const reference from yearContext() and therefore see later
 * changes without asking again.
 */
#include "YearContext.h"

namespace vt {

namespace {
YearContext& context() {
    static YearContext c;
    return c;
}
}  // namespace

const YearContext& yearContext() { return context(); }

void setProgramContext(const QString& caption, bool eng) {
    context().caption = caption;
    context().eng = eng;
}

void clearProgramContext() {
    context().caption.clear();
    context().eng = false;
}

void setOpenYear(const QString& name, const std::filesystem::path& folder) {
    context().yearName = name;
    context().yearFolder = folder;
}

void clearOpenYear() {
    context().yearName.clear();
    context().yearFolder.clear();
}

}  // namespace vt
