// Any words a user may type, searched in a real index whose newest page holds
// exactly those words: SQLite never sees query syntax (no error, whatever the
// bytes), and words that hold a token always find the page they are on.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_index.h"
#include "archive/search_words.h"
#include "base/text.h"
#include "batch/edition_record.h"
#include "batch/output_layout.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_folder.h"

#include <fstream>

namespace {

pagiro::fuzz::ScratchFolder& folder() {
    static pagiro::fuzz::ScratchFolder made;
    return made;
}

pagiro::ArchiveIndex& index() {
    static std::unique_ptr<pagiro::ArchiveIndex> opened = [] {
        std::unique_ptr<pagiro::ArchiveIndex> made;
        pagiro::IndexOpening opening;
        if (pagiro::ArchiveIndex::open(folder().path(), made, opening)) std::abort();
        return made;
    }();
    return *opened;
}

// A section folder of a day of its own, newer than every one before, whose
// one page's text is words.
std::filesystem::path writeSection(const std::string& words) {
    static int day = 0;
    using namespace pagiro;
    const std::string date = std::to_string(20000101 + day++);
    EditionRecord record{"tsn", date, "A", "要闻", {{1, "/tiles/" + date + "/A001_"}}, {1}, {}, {}, {1}};
    const std::filesystem::path section = folder().path() / date;
    std::filesystem::create_directories(section);
    std::ofstream(OutputLayout::recordFile(section), std::ios::binary) << *formatEditionRecord(record);
    std::ofstream(OutputLayout(folder().path()).pageText(PageKey{section, 1}), std::ios::binary) << words;
    return section;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    const std::string words(reinterpret_cast<const char*>(data), size);
    ArchiveIndex& archive = index();
    std::vector<SearchHit> hits;
    IndexOpening opening;

    // Before the page holds them: whatever the bytes, an answer, never an error.
    PAGIRO_FUZZ_CHECK(!archive.search(words, 0, 5, hits, opening).has_value());

    if (!isValidUtf8(words) || words.find('\0') != std::string::npos) return 0;
    const std::filesystem::path section = writeSection(words);
    PAGIRO_FUZZ_CHECK(!archive.sectionWritten(section, opening).has_value());

    PAGIRO_FUZZ_CHECK(!archive.search(words, 0, 1, hits, opening).has_value());
    PAGIRO_FUZZ_CHECK(!opening.rebuilt);
    const bool anyToken = !searchPhrases(words).empty();
    PAGIRO_FUZZ_CHECK(hits.size() == (anyToken ? 1u : 0u));
    if (anyToken) {
        PAGIRO_FUZZ_CHECK(hits.front().date == section.filename().string());
        PAGIRO_FUZZ_CHECK(isValidUtf8(hits.front().snippet));
    }
    return 0;
}
