// Any words a user may type, searched in a real index whose one page holds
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
#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_folder.h"

namespace {

pagiro::ArchiveIndex& index() {
    static pagiro::fuzz::ScratchFolder folder;
    static std::unique_ptr<pagiro::ArchiveIndex> opened = [] {
        std::unique_ptr<pagiro::ArchiveIndex> made;
        pagiro::IndexOpening opening;
        if (pagiro::ArchiveIndex::open(folder.path(), made, opening)) std::abort();
        return made;
    }();
    return *opened;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pagiro;
    const std::string words(reinterpret_cast<const char*>(data), size);
    ArchiveIndex& archive = index();
    std::vector<SearchHit> hits;

    // Before the page holds them: whatever the bytes, an answer, never an error.
    PAGIRO_FUZZ_CHECK(!archive.search(words, 5, hits).has_value());

    if (!isValidUtf8(words)) return 0;
    IndexedPage page;
    page.publication = "tsn";
    page.date = "2026-12-12";
    page.sectionCode = "A";
    page.sectionName = "要闻";
    page.page = 1;
    page.pageCode = "A001";
    page.imagePath = "要闻/1.png";
    page.textPath = "要闻/1.txt";
    page.text = words;
    PAGIRO_FUZZ_CHECK(!archive.indexPage(page).has_value());

    hits.clear();
    PAGIRO_FUZZ_CHECK(!archive.search(words, 5, hits).has_value());
    const bool anyToken = !searchPhrases(words).empty();
    PAGIRO_FUZZ_CHECK(hits.size() == (anyToken ? 1u : 0u));
    if (anyToken) PAGIRO_FUZZ_CHECK(isValidUtf8(hits.front().snippet));
    return 0;
}
