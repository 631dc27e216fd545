#pragma once
// A folder of the target's own under the temporary folder, made once per
// process: targets whose function reads or writes files work in it.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace pagiro::fuzz {

inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "pagiro-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

}  // namespace pagiro::fuzz
