#include "batch/make_dir_tree.h"

#include "batch/file_system.h"

namespace pagiro {
namespace {

void endWithSeparator(Text& path) {
    if (path.empty() || path.back() != pathSeparator) path += pathSeparator;
}

}  // namespace

int makeDirTree(Text& path) {
    if (trim(path).empty()) return -1;
    const Text separator(1, pathSeparator);
    if (right(path, 1) == separator) path.pop_back();
    if (isDirectory(path)) {
        endWithSeparator(path);
        return 0;
    }
    const TextList levels = split(path, separator);
    if (levels.empty()) return -1;
    // The first level (the root, a drive, or the start of a relative path) is
    // taken as existing.
    Text current = levels.front();
    Text topmostCreated;
    for (std::size_t i = 1; i < levels.size(); ++i) {
        current += pathSeparator;
        current += levels[i];
        if (isDirectory(current)) continue;
        if (!createDirectory(current)) {
            // Everything this call made lies below its topmost new level.
            if (!topmostCreated.empty()) removeTree(topmostCreated);
            return -1;
        }
        if (topmostCreated.empty()) topmostCreated = current;
    }
    endWithSeparator(path);
    return 1;
}

}  // namespace pagiro
