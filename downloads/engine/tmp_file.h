#pragma once
// A download's ".tmp", open while a connection feeds it. Opening never
// truncates, and takes an exclusive lock on the open file description (flock),
// so a second writer, in this process or another, fails with fileBusy before
// it has changed a byte. Bytes go to explicit positions.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/failure.h"

namespace pagiro {

class TmpFile {
public:
    TmpFile() = default;
    ~TmpFile() { close(); }
    TmpFile(const TmpFile&) = delete;
    TmpFile& operator=(const TmpFile&) = delete;

    // Opens or creates path, keeping its bytes, and locks it.
    std::optional<Failure> open(const std::filesystem::path& path);
    bool isOpen() const { return fd_ >= 0; }
    // The bytes in the file, or the failure.
    std::optional<Failure> size(std::int64_t& bytes) const;
    std::optional<Failure> truncate(std::int64_t bytes);
    std::optional<Failure> writeAt(const char* data, std::size_t size, std::int64_t position);
    void close();

private:
    int fd_ = -1;
};

}  // namespace pagiro
