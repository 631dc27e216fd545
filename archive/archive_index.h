#pragma once
// The full-text index of a save folder: one SQLite file in it, one row per
// page (where it is saved and its text), searched by phrases of the page's
// characters. The file is the program's own record, read back as outside
// input: one that is damaged or not of this schema is set aside under
// another name (never deleted, never trusted) and made anew from the text
// files the edition records vouch for.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"

namespace pagiro {

// Beside the section folders.
inline constexpr std::string_view archiveIndexName = ".pagiro-index.sqlite";

// A page as the index knows it: where it belongs and where its files are.
struct ArchivePage {
    std::string publication;
    std::string date;
    std::string sectionCode;
    std::string sectionName;
    int page = 0;
    std::string pageCode;
    std::string imagePath;  // relative to the save folder, UTF-8
    std::string textPath;   // relative to the save folder, UTF-8
};

struct IndexedPage : ArchivePage {
    std::string text;
    // The text file's size and time when it was read: a file that differs
    // when the index is next opened is read again.
    std::int64_t textBytes = -1;
    std::int64_t textTime = 0;
};

struct SearchHit : ArchivePage {
    std::string snippet;  // one line of the page's own text around the hit, the hit between "【" and "】"
};

// A text file the index could not take, and why.
struct SkippedText {
    std::filesystem::path file;
    std::string why;
};

// What opening did besides opening, for the user to be told.
struct IndexOpening {
    bool rebuilt = false;                        // made anew from the text files (else: caught up with them)
    std::string why;                             // why it was made anew
    std::optional<std::filesystem::path> setAside;  // where the damaged file went
    std::size_t pagesIndexed = 0;                // pages whose text was read in
    std::size_t pagesRemoved = 0;                // rows of pages no record vouches for any more
    std::vector<SkippedText> skipped;
};

class ArchiveIndex {
public:
    // The index of saveFolder, made from the texts when it is missing or
    // damaged, and else brought in line with the records (texts written or
    // changed since, pages gone). A failure (busy, no permission, disk
    // full, ...) sets nothing aside: the file may well be sound.
    // waitWhileBusy: how long another program's transaction is waited for.
    static std::optional<Failure> open(const std::filesystem::path& saveFolder, std::unique_ptr<ArchiveIndex>& index,
                                       IndexOpening& opening,
                                       std::chrono::milliseconds waitWhileBusy = std::chrono::seconds(5));

    // The page's row, put in place of the one before it (same publication,
    // date, section code and page), in one transaction.
    std::optional<Failure> indexPage(const IndexedPage& page);

    // Pages holding every one of the words (separated by spaces), newest
    // first, then by section code and page; at most limit. The words are
    // text, never query syntax. No words that hold a token: no hits.
    std::optional<Failure> search(std::string_view words, std::size_t limit, std::vector<SearchHit>& hits);

    // The database and its statements (SQLite stays inside this module).
    struct State;
    explicit ArchiveIndex(std::unique_ptr<State> state);
    ~ArchiveIndex();
    ArchiveIndex(const ArchiveIndex&) = delete;
    ArchiveIndex& operator=(const ArchiveIndex&) = delete;

private:
    std::unique_ptr<State> state_;
};

}  // namespace pagiro

namespace pagiro {

struct SavedEdition;
struct SavedSection;
struct SavedPage;

// The row of a saved page whose text is there, its text read from its file;
// nothing, and why in skipped, when the file is not a page's text.
std::optional<IndexedPage> indexedPageOf(const std::filesystem::path& saveFolder, const SavedEdition& edition,
                                         const SavedSection& section, const SavedPage& page, SkippedText& skipped);

}  // namespace pagiro
