#pragma once
// The desktop's trash (QFile::moveToTrash): where the disk keeping puts what
// it takes away, so that the user can still have it back.

#include <filesystem>
#include <optional>

#include "base/failure.h"

namespace pagiro {

// Nothing when path (a file or a folder) is in the trash now; the system's
// refusal, or that there is no trash here, otherwise.
std::optional<Failure> moveToTrash(const std::filesystem::path& path);

}  // namespace pagiro
