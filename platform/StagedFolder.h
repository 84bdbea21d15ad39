#pragma once
#include <filesystem>
#include <functional>

namespace vt {

// Builds the folder `target` under a name the year list never shows (a hidden sibling starting with "."):
// `fill` is handed that staged folder, empty, and `target` appears under its own name only once `fill` has
// returned, in one rename, so a run that is killed half-way never leaves a listed, half-filled folder. When
// `fill` throws, the staged folder is removed and the error passed on. Throws std::runtime_error when
// `target` exists already (also when it appears while `fill` runs: nothing is ever replaced).
void buildFolderInPlace(const std::filesystem::path& target,
                        const std::function<void(const std::filesystem::path& staging)>& fill);

// Removes the staged folders of buildFolderInPlace that a killed run left below `parent`. A folder still
// being built by a running process is left alone; anything else below `parent` is never touched.
void removeStaleStagedFolders(const std::filesystem::path& parent);

}  // namespace vt
