// A run keeps the save folder's archive database in step as it writes: each
// page's text is found by the next search with nothing caught up, and
// yesterday's folder moved aside for today's is followed, not read again.
// With a stand-in for the recognising program.

#include "app_fixture.h"
#include "archive/archive_index.h"
#include "base/file_system.h"

namespace pagiro::test {
namespace {

namespace fs = std::filesystem;

// Reads every page as "春耕" and the page image's own name ("2" for 2.png).
class NamingReader : public Recogniser {
public:
    std::optional<Failure> recognise(const fs::path& image, PageText& text, std::stop_token) override {
        TextLine line{{TextWord{"春耕" + image.stem().string() + "号", {10, 10, 80, 40}, 90}}, false};
        text.blocks = {TextBlock{{line}}};
        return std::nullopt;
    }
};

// One day of the sample site saved, texts and all.
void saveDay(const fs::path& out, const std::string& date) {
    site::SiteOptions options = quietSite();
    options.sections = 1;
    options.pages = {{1, 2}};
    options.tileKb = 8;
    options.date = date;
    site::SampleSite site(options);
    AppSettings settings = settingsFor(site, out);
    settings.recogniseText = true;
    settings.recogniser = [] { return std::make_unique<NamingReader>(); };
    ProgramRun run(settings);
    run.list(site);
    run.app->downloadSection(0);
    ASSERT_TRUE(run.settle()) << run.ui.status();
}

TEST(ArchiveKeeper, PagesWrittenAreFoundAndAFolderMovedAsideIsFollowedWithoutReadingAgain) {
    const auto out = freshFolder("out");
    std::unique_ptr<ArchiveIndex> index;
    IndexOpening opening;
    ASSERT_EQ(ArchiveIndex::open(out, index, opening), std::nullopt);  // made while the folder is empty
    index.reset();

    saveDay(out, "20261211");
    saveDay(out, "20261212");  // yesterday's section folder goes aside for today's

    ASSERT_EQ(ArchiveIndex::open(out, index, opening), std::nullopt);
    EXPECT_FALSE(opening.rebuilt);
    std::vector<SearchHit> hits;
    IndexOpening searched;
    ASSERT_EQ(index->search("春耕2号", 0, 10, hits, searched), std::nullopt);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].date, "20261212");
    EXPECT_EQ(hits[1].date, "20261211");
    EXPECT_NE(hits[0].textPath, hits[1].textPath);
    for (const SearchHit& hit : hits) {
        EXPECT_TRUE(fs::is_regular_file(out / pathFromUtf8(hit.textPath))) << hit.textPath;
        EXPECT_EQ(hit.snippet, "【春耕2号】");
    }
    // The catalogue holds both days, and has nothing to read again.
    SavedArchive archive;
    IndexOpening mended;
    ASSERT_EQ(index->catalogue(archive, mended), std::nullopt);
    EXPECT_EQ(archive.editions.size(), 2u);
    EXPECT_EQ(mended.pagesIndexed, 0u);
    EXPECT_EQ(mended.pagesRemoved, 0u);
}

}  // namespace
}  // namespace pagiro::test
