/*
 * Keeps a ".tmp"'s validator in a side file and trusts it when read back only if isValidatorText
 * accepts it. A failed or refused write removes the file.
 */
#include "downloads/engine/validator_file.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "base/locked_file.h"

namespace pagiro {
namespace {

constexpr std::size_t maxValidatorBytes = 512;

}  // namespace

bool isValidatorText(std::string_view text) {
    if (text.empty() || text.size() > maxValidatorBytes) return false;
    if (text.front() == ' ' || text.back() == ' ') return false;
    // Bytes 0x20 to 0x7e only: controls, DEL and non-ASCII are refused.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

std::string readValidatorFile(const std::filesystem::path& path) {
    if (path.empty()) return {};
    std::error_code error;
    // symlink_status does not follow links, so a symlink is refused.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) return {};
    LockedFile file;
    if (file.open(path)) return {};
    // One byte over the limit is read, so an overlong file shows its length and is refused.
    std::string text(maxValidatorBytes + 1, '\0');
    std::size_t read = 0;
    if (file.readAt(text.data(), text.size(), 0, read)) return {};
    text.resize(read);
    return isValidatorText(text) ? text : std::string();
}

bool writeValidatorFile(const std::filesystem::path& path, std::string_view validator) {
    if (path.empty()) return false;
    if (isValidatorText(validator)) {
        LockedFile file;
        // LockedFile calls return nonzero on failure. The chain stops at the first one, and the
        // file is then removed.
        if (!file.open(path) && !file.truncate(0) && !file.write(validator.data(), validator.size()) && !file.close()) {
            return true;
        }
    }
    removeValidatorFile(path);
    return false;
}

void removeValidatorFile(const std::filesystem::path& path) {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace pagiro
