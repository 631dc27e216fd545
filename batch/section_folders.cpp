#include "batch/section_folders.h"

#include "base/file_system.h"
#include "base/text.h"

namespace pagiro {
namespace {

// safeFolderName's bound; a name with a suffix is cut to stay within it.
constexpr std::size_t maxFolderNameBytes = 200;
// Leaves room for a part of the name and a number beside a long code.
constexpr std::size_t maxCodeBytes = 64;

// The name cut so that the suffix still fits, then made safe as a whole (the
// cut may leave a trailing dot or space that must go).
std::string withSuffix(const std::string& name, const std::string& suffix) {
    const std::size_t room = maxFolderNameBytes > suffix.size() ? maxFolderNameBytes - suffix.size() : 0;
    return safeFolderName(std::string(cutToBytes(name, room)) + suffix);
}

}  // namespace

SectionFolders::SectionFolders(std::filesystem::path outputFolder) : outputFolder_(std::move(outputFolder)) {}

// Folder names that differ only in ASCII case are one folder on the file
// systems of Windows and macOS.
bool SectionFolders::isTaken(const std::string& folderName) const {
    return taken_.contains(toLowerAscii(folderName));
}

std::string SectionFolders::freeFolderName(const Section& section) const {
    const std::string name = safeFolderName(section.name);
    if (!isTaken(name)) return name;
    const std::string code = "_" + std::string(cutToBytes(safeFolderName(section.code), maxCodeBytes));
    std::string candidate = withSuffix(name, code);
    for (int number = 2; isTaken(candidate); ++number) {
        candidate = withSuffix(name, code + "_" + std::to_string(number));
    }
    return candidate;
}

void SectionFolders::refuse(const Section& section) { assigned_.erase(std::make_pair(section.name, section.code)); }

std::optional<std::filesystem::path> SectionFolders::folderFor(const Section& section) {
    const auto key = std::make_pair(section.name, section.code);
    if (const auto known = assigned_.find(key); known != assigned_.end()) return known->second;

    const std::string folderName = freeFolderName(section);
    std::filesystem::path folder = outputFolder_ / pathFromUtf8(folderName);
    if (!isInside(outputFolder_, folder)) return std::nullopt;
    taken_.insert(toLowerAscii(folderName));
    assigned_.emplace(key, folder);
    return folder;
}

}  // namespace pagiro
