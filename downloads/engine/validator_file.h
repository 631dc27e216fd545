#pragma once
// The validator (ETag or Last-Modified) of a ".tmp"'s bytes, kept in a small
// file beside it so that a later run may go on from them with If-Range. A
// side file rather than an extended attribute: it works on every file system
// a save folder may sit on (FAT and exFAT sticks, tmpfs before Linux 6.6,
// network shares), and the engine removes it with its ".tmp".
//
// Read back, it is outside input: a file that is missing, too long, not a
// plain file, or holds anything a header value may not, vouches for nothing.

#include <filesystem>
#include <string>
#include <string_view>

namespace pagiro {

// Whether text may go out as the value of an If-Range line: visible ASCII
// and inner spaces, at most 512 bytes, not empty.
bool isValidatorText(std::string_view text);

// The validator kept at path; empty when there is none worth trusting (or
// path is empty).
std::string readValidatorFile(const std::filesystem::path& path);
// Keeps validator at path; whether it is there now. When it cannot be
// written whole, or is no header value, the file goes: no stale validator
// ever speaks for other bytes. An empty path keeps nothing.
bool writeValidatorFile(const std::filesystem::path& path, std::string_view validator);
void removeValidatorFile(const std::filesystem::path& path);

}  // namespace pagiro
