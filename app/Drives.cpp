/*
 * Lists drive roots, from the mounted volumes or from an injected list that overrides them while
 * it holds a value, even an empty one.
 */
#include "Drives.h"

#include <QStorageInfo>

namespace vt {

namespace {

std::optional<QStringList>& injectedRoots() {
    static std::optional<QStringList> roots;
    return roots;
}

// Adds the slash once: "/media/usb" becomes "/media/usb/", while "/" stays as it is.
QString withSlash(QString root) {
    if (!root.endsWith('/')) root += '/';
    return root;
}

}  // namespace

QStringList driveRoots() {
    QStringList roots;
    if (injectedRoots()) {
        for (const QString& r : *injectedRoots()) roots << withSlash(r);
        return roots;
    }
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        const QString root = withSlash(volume.rootPath());
        // A root mounted over twice is listed once.
        if (!roots.contains(root)) roots << root;
    }
    roots.sort();
    return roots;
}

void setDriveRootsForTesting(std::optional<QStringList> roots) { injectedRoots() = std::move(roots); }

}  // namespace vt
