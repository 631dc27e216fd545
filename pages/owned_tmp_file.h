#pragma once
// The ".tmp" a page image or a PDF is written to before it gets its final
// name. One writer owns it (a LockedFile: no truncation before the lock, no
// symlink followed), and one left by a run that died is simply written anew.
// Unless it is given its final name, it is removed when its owner goes.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>

#include "base/failure.h"
#include "base/locked_file.h"

namespace pagiro {

class OwnedTmpFile {
public:
    // Once stop is requested, writes fail (cancelled), so a long encoding
    // ends at its next write.
    // replace: the target is this program's own output, vouched for by its
    // record, written again (a PDF given its text layer): it may be there,
    // and the new file takes its name in one rename.
    explicit OwnedTmpFile(std::filesystem::path target, std::stop_token stop = {}, bool replace = false);
    ~OwnedTmpFile();
    OwnedTmpFile(const OwnedTmpFile&) = delete;
    OwnedTmpFile& operator=(const OwnedTmpFile&) = delete;

    // Before any write. A target that is there already is renameRefused
    // here (unless replacing), so no work is spent on a file that could
    // never get its name.
    std::optional<Failure> open();
    // All of it, or false with the cause kept for writeFailure().
    bool write(const unsigned char* data, std::size_t length);
    // Why the last write failed (diskFull on ENOSPC), if it did.
    std::optional<Failure> writeFailure() const;
    // Closes the file and gives it the target's name, never replacing a file.
    std::optional<Failure> commit();

private:
    void discard();

    std::filesystem::path target_;
    std::filesystem::path tmp_;
    std::stop_token stop_;
    bool replace_ = false;
    LockedFile file_;
    std::optional<Failure> writeFailure_;
};

}  // namespace pagiro
