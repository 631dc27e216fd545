#pragma once
// The archive database of a save folder: one SQLite file in it holding the
// catalogue of editions (one entry a section folder, from its record) and
// the full-text index of the pages' texts, both kept in step as outputs are
// written, and read alike by the window and pagiro-get. Pages are keyed by
// what they are (publication, date, section, page), never by path: a folder
// the program moves changes one entry and nothing is read again. The text
// files are the content: the index keeps only the words' places.
//
// The file is a cache of the records, read back as outside input. It is not
// checked whole on open: one of another version is made anew; one that SQLite
// says is damaged (on open or during any read or write) is set aside under
// another name (never deleted) and made anew from the records and texts; the
// whole file is checked only when asked (check()). WAL: readers never wait
// for the writer, and a program killed while writing leaves the last whole
// transaction.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/saved_archive.h"
#include "base/failure.h"

namespace pagiro {

// Beside the section folders.
inline constexpr std::string_view archiveIndexName = ".pagiro-index.sqlite";

// A page as the index knows it: what it is and where its files are now.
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

struct SearchHit : ArchivePage {
    std::string snippet;  // one line of the page's own text around the hit, the hit between "【" and "】"
};

// A text file the index could not take, and why.
struct SkippedText {
    std::filesystem::path file;
    std::string why;
};

// What the database did besides what was asked, for the user to be told.
struct IndexOpening {
    bool rebuilt = false;                           // made anew from the records and texts
    std::string why;                                // why it was made anew
    std::optional<std::filesystem::path> setAside;  // where the damaged file went
    std::size_t pagesIndexed = 0;                   // pages whose text was read in
    std::size_t pagesRemoved = 0;                   // pages no record vouches for any more
    std::vector<SkippedText> skipped;
};

class ArchiveIndex {
public:
    enum class Make {
        whenMissing,
        anew,
        // Nothing made when there is none (index stays empty): a run keeping
        // it in step leaves the first reading of the whole archive to the
        // first search or catalogue, rather than wait for it before it ends.
        onlyWhenThere,
    };
    // The database of saveFolder, made from the records and texts when it is
    // missing, of another version, damaged, or when asked to (anew). A
    // failure (busy, no permission, disk full, ...) sets nothing aside: the
    // file may well be sound. waitWhileBusy: how long another program's
    // transaction is waited for.
    static std::optional<Failure> open(const std::filesystem::path& saveFolder, std::unique_ptr<ArchiveIndex>& index,
                                       IndexOpening& opening, Make make = Make::whenMissing,
                                       std::chrono::milliseconds waitWhileBusy = std::chrono::seconds(5));

    // The whole file checked (every page of it, and the index against
    // itself); damage found is handled as any damage (told in opening).
    std::optional<Failure> check(IndexOpening& opening);

    // A section folder's record was written (or its outputs changed): its
    // entry read again, and each page text whose file differs from what the
    // index took (size, time) read in; pages it no longer vouches for go.
    std::optional<Failure> sectionWritten(const std::filesystem::path& sectionFolder, IndexOpening& opening);
    // The program gave a section folder another name: its entry follows.
    std::optional<Failure> folderMoved(const std::filesystem::path& from, const std::filesystem::path& to,
                                       IndexOpening& opening);

    // What the save folder holds, from the catalogue. Each folder's entry is
    // checked against its record's and the folder's time stamps, and against
    // the listing of the save folder; an entry that differs is read again,
    // one whose folder is gone removed.
    std::optional<Failure> catalogue(SavedArchive& archive, IndexOpening& opening);

    // Pages holding every one of the words (separated by spaces), newest
    // first, then by section code and page; at most limit after skipping
    // offset. The words are text, never query syntax. No words that hold a
    // token: no hits. Only the hits returned are read for their snippets.
    std::optional<Failure> search(std::string_view words, std::size_t offset, std::size_t limit,
                                  std::vector<SearchHit>& hits, IndexOpening& opening);

    // While set, what runs ends soon with Cause::cancelled (any thread may
    // set it). Nothing: never.
    void stopWhen(std::shared_ptr<const std::atomic<bool>> stop);

    // The database and its statements (SQLite stays inside this module).
    struct State;
    explicit ArchiveIndex(std::unique_ptr<State> state);
    ~ArchiveIndex();
    ArchiveIndex(const ArchiveIndex&) = delete;
    ArchiveIndex& operator=(const ArchiveIndex&) = delete;

private:
    template <class Work>
    std::optional<Failure> mending(IndexOpening& opening, Work&& work);

    std::unique_ptr<State> state_;
};

// What the save folder holds, from the catalogue of its database when it
// has one, else (or when it cannot be read) from the records themselves.
// Nothing is made: a run's part that reads the archive now and then never
// waits for a first reading of every text.
SavedArchive readCatalogue(const std::filesystem::path& saveFolder);

}  // namespace pagiro
