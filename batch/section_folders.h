#pragma once
// Which folder under the output folder holds which section, for the program's
// run: one folder per section, never shared, never outside the output folder.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "catalogue/section.h"

namespace pagiro {

// Not thread-safe: the batch asks from one thread.
class SectionFolders {
public:
    explicit SectionFolders(std::filesystem::path outputFolder);

    // The section's folder: its name made safe (an ordinary name stays as the
    // site gives it, so an earlier run's folder is found again). A different
    // section whose safe name is taken already in this run gets "_" and its
    // code appended, and a number after that when still taken. The same
    // (name, code) always gets the same folder. Nothing when the folder would
    // not lie inside the output folder. Creates nothing on disk.
    std::optional<std::filesystem::path> folderFor(const Section& section);
    // The folder folderFor gave belongs to another section (its record says
    // so): the next folderFor gives the section one of its own.
    void refuse(const Section& section);

private:
    bool isTaken(const std::string& folderName) const;
    std::string freeFolderName(const Section& section) const;

    std::filesystem::path outputFolder_;
    std::map<std::pair<std::string, std::string>, std::filesystem::path> assigned_;  // (name, code) -> folder
    std::set<std::string> taken_;  // folder names given out, in ASCII lower case
};

}  // namespace pagiro
