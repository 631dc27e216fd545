#pragma once
// A file the pages read through the C library (libspng reads from a FILE*):
// closed with its owner, and a failure to open it named after the file.

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/file_system.h"

namespace pagiro {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using ReadOnlyFile = std::unique_ptr<std::FILE, FileClose>;

// name is what the failure's detail calls the file.
inline std::optional<Failure> openReadOnly(const std::filesystem::path& file, const std::string& name,
                                           ReadOnlyFile& out) {
    out.reset(std::fopen(file.c_str(), "rbe"));
    if (out) return std::nullopt;
    Failure failure = fileFailure(errno);
    failure.detail = name + ": " + failure.detail;
    return failure;
}

}  // namespace pagiro
