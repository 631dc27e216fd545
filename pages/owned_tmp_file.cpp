#include "pages/owned_tmp_file.h"

#include <system_error>
#include <utility>

#include "base/file_system.h"

namespace pagiro {

OwnedTmpFile::OwnedTmpFile(std::filesystem::path target, std::stop_token stop, bool replace)
    : target_(std::move(target)), tmp_(target_.string() + ".tmp"), stop_(std::move(stop)), replace_(replace) {}

OwnedTmpFile::~OwnedTmpFile() { discard(); }

std::optional<Failure> OwnedTmpFile::open() {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(target_, error);
    // Only a plain file of ours is written over, never a link or a folder.
    if (std::filesystem::exists(status) && (!replace_ || status.type() != std::filesystem::file_type::regular)) {
        return Failure{Cause::renameRefused, utf8FromPath(target_)};
    }
    if (auto failure = file_.open(tmp_)) {
        if (failure->cause == Cause::fileBusy) failure->detail = utf8FromPath(tmp_);
        return failure;
    }
    // Ours now: whatever an earlier run left goes.
    if (auto failure = file_.truncate(0)) {
        discard();
        return failure;
    }
    return std::nullopt;
}

bool OwnedTmpFile::write(const unsigned char* data, std::size_t length) {
    if (writeFailure_) return false;
    if (!file_.isOpen()) {
        writeFailure_ = Failure{Cause::diskError, "not open"};
    } else if (stop_.stop_requested()) {
        writeFailure_ = Failure{Cause::cancelled, {}};
    } else {
        writeFailure_ = file_.write(data, length);
    }
    return !writeFailure_;
}

std::optional<Failure> OwnedTmpFile::writeFailure() const { return writeFailure_; }

std::optional<Failure> OwnedTmpFile::commit() {
    if (!file_.isOpen()) return Failure{Cause::diskError, "not open"};
    if (writeFailure_) return writeFailure_;
    // The name is given while the lock is still held, so no second writer can
    // slip in between the last byte and the rename.
    if (replace_) {
        // One rename: a reader sees the old file or the new one, never a part.
        std::error_code error;
        std::filesystem::rename(tmp_, target_, error);
        if (error) return namingPath(fileFailure(error.value()), target_);
    } else if (auto failure = renameNoReplace(tmp_, target_)) {
        return failure;
    }
    if (auto failure = file_.close()) {
        // The data may not have reached the disk: the file keeps its name,
        // but nobody may take it for complete.
        std::error_code ignored;
        std::filesystem::remove(target_, ignored);
        return failure;
    }
    return std::nullopt;
}

void OwnedTmpFile::discard() {
    if (!file_.isOpen()) return;
    std::error_code ignored;
    std::filesystem::remove(tmp_, ignored);
    file_.close();
}

}  // namespace pagiro
