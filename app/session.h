#pragma once
// What the window keeps across a restart: the tasks that had not finished
// (paused or failed, with their sizes and causes), every tile of the pages
// they belong to, and the sections those pages make up, so that their page
// images and PDFs are still written once the tiles are in; and the batches
// not yet queued, with the site they were asked on. It names its save folder
// and, for each page and section, the edition, section and tile address it
// was claimed for, so that a restart takes up only what is still the same.
// Read back, the text is outside input: bounded and checked field by field.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch.h"
#include "base/failure.h"
#include "batch/output_layout.h"
#include "downloads/task_list.h"

namespace pagiro {

struct SessionTile {
    int row = 0;
    int column = 0;
    std::string url;
    TaskState state = TaskState::paused;  // paused, failed or finished
    std::int64_t bytesDone = 0;
    std::int64_t total = -1;
    std::optional<Failure> failure;
    bool operator==(const SessionTile&) const = default;
};

struct SessionPage {
    PageKey key;
    std::string section;
    std::vector<SessionTile> tiles;
    Edition edition;
    std::string code;         // the section's
    std::string tileAddress;  // the tile prefix its document gave
    bool operator==(const SessionPage&) const = default;
};

struct SessionSection {
    std::filesystem::path folder;
    std::string name;
    std::vector<int> pages;  // every page the section was asked for
    Edition edition;
    std::string code;
    bool operator==(const SessionSection&) const = default;
};

// A batch still to queue: the rest of the one being queued, or one waiting.
struct SessionBatch {
    std::string site;  // Origin::text() of the site it was asked on
    Batch batch;
    bool operator==(const SessionBatch&) const = default;
};

struct Session {
    std::filesystem::path saveFolder;
    std::vector<SessionBatch> batches;  // in the order they were to run
    std::vector<SessionSection> sections;
    std::vector<SessionPage> pages;
    bool empty() const { return pages.empty() && batches.empty(); }
    bool operator==(const Session&) const = default;
};

// The largest session the reader takes.
inline constexpr std::size_t maxSessionBytes = 64 * 1024 * 1024;

// Nothing when the session would be larger than the reader takes.
std::optional<std::string> formatSession(const Session& session);
// Nothing for a text that is not a whole session of this program's making.
std::optional<Session> parseSession(std::string_view text);

}  // namespace pagiro
