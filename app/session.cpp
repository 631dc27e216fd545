/*
 * Writes a Session as record lines and reads it back with every field checked. formatSession puts
 * out a header line (magic and version), a folder line, the batch lines, the section lines, then
 * each page followed by its tile lines. parseSession takes the lines one at a time and accepts
 * them only in that order: batches before any section or page, sections before any page, and tiles
 * only after a page, each tile going to the last page. A first-version header is still accepted;
 * it has no folder line and shorter section and page lines. Any line out of place or out of range
 * refuses the whole text.
 */
#include "app/session.h"

#include <bitset>
#include <set>

#include "base/file_system.h"
#include "base/page_grid.h"
#include "base/record_lines.h"
#include "base/text.h"
#include "batch/page_plan.h"
#include "web/origin.h"

namespace pagiro {
namespace {

// The header line is exactly these two fields, the magic and then the version.
constexpr std::string_view magic = "pagiro-session";
constexpr std::string_view version = "2";
// Before the session named its save folder and each page's edition: read,
// but none of its pages can be vouched for again.
constexpr std::string_view firstVersion = "1";
// A whole edition is a few thousand tiles; a session of 20,000 pages still fits.
constexpr RecordLimits limits{maxSessionBytes, 1'000'000, 12};

// Any state other than failed or finished is written as "paused", so a tile that was running is
// read back paused.
std::string_view stateName(TaskState state) {
    switch (state) {
    case TaskState::failed: return "failed";
    case TaskState::finished: return "finished";
    default: return "paused";
    }
}

// The inverse of stateName; any other name makes the tile line, and so the whole session, be
// refused.
std::optional<TaskState> stateNamed(std::string_view name) {
    if (name == "paused") return TaskState::paused;
    if (name == "failed") return TaskState::failed;
    if (name == "finished") return TaskState::finished;
    return std::nullopt;
}

// Only absolute paths already in lexical normal form pass: "/a/../b" normalizes to "/b", differs
// from itself, and is refused.
std::optional<std::filesystem::path> folderFrom(const std::string& text) {
    const std::filesystem::path folder = pathFromUtf8(text);
    if (!folder.is_absolute() || folder.lexically_normal() != folder) return std::nullopt;
    return folder;
}

// A site as Origin::text() writes it, and nothing else.
bool isSiteText(const std::string& text) {
    // A text that parses but would be written back differently is refused, so only the exact form
    // text() produces passes.
    const auto origin = parseOrigin(text);
    return origin && origin->text() == text;
}

// A batch line's fields after its kind: the site, the edition, the section
// as listed, the first page still to queue.
std::optional<SessionBatch> batchFrom(const RecordLine& line) {
    // Only called for a line already checked to have 12 fields; the seven section fields come in
    // the order formatSession writes them, from grpi to main.
    SessionBatch saved{line[1], {}};
    Batch& batch = saved.batch;
    batch.edition = Edition{line[2], line[3]};
    batch.section = Section{line[4], line[5], line[6], line[7], line[8], line[9], line[10]};
    // Zero is allowed here, unlike a page line's page, which starts at 1.
    const auto next = recordNumber(line[11], 0, maxRecordPage);
    if (!isSiteText(saved.site) || batch.edition.publication.empty() || batch.edition.date.empty() ||
        !pageRange(batch.section) || !next) {
        return std::nullopt;
    }
    batch.nextPage = *next;
    return saved;
}

}  // namespace

// The line order here is the order parseSession insists on, so reordering these loops makes every
// written session unreadable.
std::optional<std::string> formatSession(const Session& session) {
    std::vector<RecordLine> lines{{std::string(magic), std::string(version)},
                                  {"folder", utf8FromPath(session.saveFolder)}};
    for (const auto& [site, batch] : session.batches) {
        const Section& s = batch.section;
        lines.push_back({"batch", site, batch.edition.publication, batch.edition.date, s.grpi, s.code, s.name, s.start,
                         s.end, s.target, s.main, std::to_string(batch.nextPage)});
    }
    for (const SessionSection& section : session.sections) {
        lines.push_back({"section", utf8FromPath(section.folder), section.name, formatPageList(section.pages), section.code,
                         section.edition.publication, section.edition.date});
    }
    for (const SessionPage& page : session.pages) {
        lines.push_back({"page", utf8FromPath(page.key.sectionFolder), std::to_string(page.key.page), page.section,
                         page.code, page.edition.publication, page.edition.date, page.tileAddress});
        for (const SessionTile& tile : page.tiles) {
            lines.push_back({"tile", std::to_string(tile.row), std::to_string(tile.column), tile.url,
                             std::string(stateName(tile.state)), std::to_string(tile.bytesDone),
                             std::to_string(tile.total),
                             tile.failure ? std::string(causeName(tile.failure->cause)) : std::string{},
                             tile.failure ? tile.failure->detail : std::string{}});
        }
    }
    // The text is built whole first, so the size and line checks below see exactly what would be
    // saved.
    std::string text = formatRecordLines(lines);
    // Never a session the reader would refuse.
    if (text.size() > limits.maxBytes || lines.size() > limits.maxLines) return std::nullopt;
    return text;
}

// A text is refused as a whole when any one line is refused; no part of a session is ever
// returned.
std::optional<Session> parseSession(std::string_view text) {
    Session session;
    std::size_t count = 0;
    bool first = false;
    // What a first-version line lacks stays empty.
    const auto field = [](const RecordLine& line, std::size_t at) { return at < line.size() ? line[at] : std::string{}; };
    // One bit per tile position, reset at each page line; it refuses a second tile at the same row
    // and column of one page.
    std::bitset<tilesPerPage> places;  // of the current page's tiles
    // A session is a quarter of a million lines at most: read one at a time.
    const auto take = [&](const RecordLine& line) {
        const std::size_t index = count++;
        if (index == 0) {
            // A first-version header is remembered before the current one is tried, so both are
            // accepted.
            first = line == RecordLine{std::string(magic), std::string(firstVersion)};
            return first || line == RecordLine{std::string(magic), std::string(version)};
        }
        // Only the current version has a folder line, and it must be the second line.
        if (index == 1 && !first) {
            if (line.size() != 2 || line[0] != "folder") return false;
            // Empty only when not known.
            if (line[1].empty()) return true;
            const auto saveFolder = folderFrom(line[1]);
            if (saveFolder) session.saveFolder = *saveFolder;
            return saveFolder.has_value();
        }
        const std::string& kind = line[0];
        if (kind == "tile" && line.size() == 9 && !session.pages.empty()) {
            SessionTile tile;
            const auto row = recordNumber<int>(line[1], 0, tileRows - 1);
            const auto column = recordNumber<int>(line[2], 0, tileColumns - 1);
            const auto state = stateNamed(line[4]);
            // Sizes are bounded at 2^40 bytes; total may also be -1, the value a tile keeps while
            // its size is unknown.
            const auto done = recordNumber<std::int64_t>(line[5], 0, std::int64_t{1} << 40);
            const auto total = recordNumber<std::int64_t>(line[6], -1, std::int64_t{1} << 40);
            if (!row || !column || !state || !done || !total || line[3].empty()) return false;
            // Row 1, column 0 lands at position tileColumns, one whole row past row 0's tiles.
            const auto place = static_cast<std::size_t>(*row * tileColumns + *column);
            if (places.test(place)) return false;
            places.set(place);
            tile.row = *row;
            tile.column = *column;
            tile.url = line[3];
            tile.state = *state;
            tile.bytesDone = *done;
            tile.total = *total;
            // An empty cause field means no failure; otherwise the cause must be a known name and
            // the detail is kept as it stands.
            if (!line[7].empty()) {
                const auto cause = causeNamed(line[7]);
                if (!cause) return false;
                tile.failure = Failure{*cause, line[8]};
            }
            session.pages.back().tiles.push_back(std::move(tile));
        } else if (kind == "page" && line.size() == (first ? 4u : 8u)) {
            const auto folder = folderFrom(line[1]);
            const auto page = recordNumber(line[2], 1, maxRecordPage);
            if (!folder || !page) return false;
            session.pages.push_back(SessionPage{PageKey{*folder, *page}, line[3], {},
                                                Edition{field(line, 5), field(line, 6)}, field(line, 4),
                                                field(line, 7)});
            session.pages.back().tiles.reserve(tilesPerPage);
            // The tile positions now belong to the new page.
            places.reset();
        } else if (kind == "section" && line.size() == (first ? 4u : 7u) && session.pages.empty()) {
            const auto folder = folderFrom(line[1]);
            const auto pages = parsePageList(line[3]);
            if (!folder || !pages) return false;
            session.sections.push_back(SessionSection{*folder, line[2], *pages,
                                                      Edition{field(line, 5), field(line, 6)}, field(line, 4)});
        } else if (kind == "batch" && line.size() == 12 && session.sections.empty() && session.pages.empty()) {
            auto batch = batchFrom(line);
            if (!batch) return false;
            session.batches.push_back(std::move(*batch));
        } else {
            return false;
        }
        return true;
    };
    // An empty text gives count 0 and is refused; a current-version session needs at least the
    // header and folder lines, a first-version one only the header.
    if (!forEachRecordLine(text, limits, take) || count < (first ? 1u : 2u)) return std::nullopt;
    return session;
}

}  // namespace pagiro
