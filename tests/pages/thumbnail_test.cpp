// Thumbnails of page images: scaled the right way up in the right colours,
// kept once and read back from the cache, made again for a changed page image
// and in place of a cache file that does not read as one.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "page_fixture.h"
#include "pages/thumbnail_cache.h"

namespace pagiro {
namespace {

namespace fs = std::filesystem;

// A page whose top half is one colour and whose bottom half is another.
Thumbnail twoColours(int width, int height, std::array<std::uint8_t, 3> top, std::array<std::uint8_t, 3> bottom) {
    // Appends three bytes per pixel, row by row; rows with y < height / 2 take the top colour, so
    // 1200 rows give 600 of each and an odd height gives the middle row to the bottom.
    Thumbnail image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.rgb.insert(image.rgb.end(), y < height / 2 ? top.begin() : bottom.begin(),
                                                         y < height / 2 ? top.end() : bottom.end());
    }
    return image;
}

std::array<int, 3> pixelAt(const Thumbnail& thumbnail, int x, int y) {
    // Pixels are stored row after row, three bytes each, with no padding: (y * width + x) * 3,
    // computed in size_t. Callers must pass coordinates inside the thumbnail.
    const std::size_t at = (std::size_t(y) * std::size_t(thumbnail.width) + std::size_t(x)) * 3;
    return {thumbnail.rgb[at], thumbnail.rgb[at + 1], thumbnail.rgb[at + 2]};
}

TEST(Thumbnail, IsThePageScaledToItsWidthTheRightWayUpInItsOwnColours) {
    const test::ScratchFolder folder;
    // These calls give a value that is false on success, so ASSERT_FALSE checks that they worked.
    ASSERT_FALSE(writeThumbnail(twoColours(800, 1200, {230, 20, 10}, {10, 30, 220}), folder.file("page.png")));
    Thumbnail thumbnail;
    ASSERT_FALSE(scalePageImage(folder.file("page.png"), thumbnailWidth, thumbnail));
    ASSERT_EQ(thumbnail.width, 160);
    // 800 wide scaled to 160 is one fifth, so 1200 rows become 240.
    ASSERT_EQ(thumbnail.height, 240);
    // A tolerance of 2 per channel allows for rounding in the scaler, yet still catches a faded
    // colour or swapped channels, which would put 10 where 230 belongs.
    const auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(got[c] - want[c]) > 2) return false;
        }
        return true;
    };
    EXPECT_TRUE(near(pixelAt(thumbnail, 0, 0), {230, 20, 10})) << "top left keeps the top's colour, unfaded";
    // Row 100 of 240 maps back near row 500 of 1200, inside the top half; column 159 is the last
    // one.
    EXPECT_TRUE(near(pixelAt(thumbnail, 159, 100), {230, 20, 10}));
    EXPECT_TRUE(near(pixelAt(thumbnail, 80, 239), {10, 30, 220})) << "bottom edge keeps the bottom's";

    // Transparent pixels over white: half of a holed pattern's pixels are.
    test::writeHoledPng(folder.file("holed.png"), {320, 320}, 1);
    ASSERT_FALSE(scalePageImage(folder.file("holed.png"), thumbnailWidth, thumbnail));
    // Only the red channel of a middle pixel is checked, so any result well above black passes.
    EXPECT_GT(pixelAt(thumbnail, 80, 80)[0], 100) << "not black";
}

TEST(Thumbnail, SizesFollowThePage) {
    const test::ScratchFolder folder;
    struct Case {
        int width, height, thumbWidth, thumbHeight;
    };
    // 700x1000 gives 1000 * 160 / 700 = 228.6, rounded to 229. A page 100 wide, narrower than a
    // thumbnail, keeps its own size and is not enlarged. 1700x10 gives 0.94, which still makes one
    // row.
    for (const Case& c : {Case{700, 1000, 160, 229}, Case{100, 150, 100, 150}, Case{1700, 10, 160, 1}}) {
        test::writePatternPng(folder.file("page.png"), {c.width, c.height}, 3);
        Thumbnail thumbnail;
        ASSERT_FALSE(scalePageImage(folder.file("page.png"), thumbnailWidth, thumbnail)) << c.width;
        EXPECT_EQ(thumbnail.width, c.thumbWidth) << c.width << "x" << c.height;
        EXPECT_EQ(thumbnail.height, c.thumbHeight) << c.width << "x" << c.height;
        // The buffer holds exactly width * height * 3 bytes.
        EXPECT_EQ(thumbnail.rgb.size(), std::size_t(c.thumbWidth) * std::size_t(c.thumbHeight) * 3);
    }
}

// Members are initialised in declaration order, so folder must stay first because image and cache
// are built from it. Each test gets a fresh folder, and the cache folder inside it does not exist
// until something is kept.
struct ThumbnailCacheTest : ::testing::Test {
    test::ScratchFolder folder;
    fs::path image = folder.file("1.png");
    ThumbnailCache cache{folder.path() / "cache" / "thumbnails"};
};

TEST_F(ThumbnailCacheTest, MadeOnceThenReadBackAndMadeAgainWhenThePageImageChanges) {
    test::writePatternPng(image, {640, 920}, 1);
    const CachedThumbnail first = cache.thumbnailOf(image);
    ASSERT_FALSE(first.failure);
    // made means the thumbnail was scaled from the page image rather than read back from the
    // cache, and notKept false means it was written to the cache.
    EXPECT_TRUE(first.made);
    EXPECT_FALSE(first.notKept);
    const auto file = cache.fileFor(image);
    ASSERT_TRUE(file && fs::is_regular_file(*file));
    // The cache file is written without leaving a ".tmp" file beside it.
    EXPECT_FALSE(fs::exists(file->string() + ".tmp"));

    const CachedThumbnail again = cache.thumbnailOf(image);
    ASSERT_FALSE(again.failure);
    EXPECT_FALSE(again.made) << "read from the cache";
    EXPECT_EQ(again.thumbnail.rgb, first.thumbnail.rgb);

    // Its folder moved aside: the same page image, the same thumbnail.
    fs::create_directory(folder.file("aside"));
    const fs::path moved = folder.file("aside") / "1.png";
    fs::rename(image, moved);
    // Moving the page image to another folder maps it to the same cache file, so it is read back
    // rather than made again.
    EXPECT_EQ(cache.fileFor(moved), file);
    EXPECT_FALSE(cache.thumbnailOf(moved).made);
    // Moved back so the rest of the test works on the first path.
    fs::rename(moved, image);

    // Saved anew: other pixels, a later time of change.
    const auto changed = fs::last_write_time(image);
    test::writePatternPng(image, {640, 920}, 2);
    // Pushed 2 seconds past the old time, so the new write cannot share the old time even on a
    // coarse clock.
    fs::last_write_time(image, changed + std::chrono::seconds(2));
    // New pixels and a new time give another cache file, so the old one is never taken for the new
    // image.
    EXPECT_NE(cache.fileFor(image), file);
    const CachedThumbnail remade = cache.thumbnailOf(image);
    ASSERT_FALSE(remade.failure);
    EXPECT_TRUE(remade.made);
    EXPECT_NE(remade.thumbnail.rgb, first.thumbnail.rgb);
}

TEST_F(ThumbnailCacheTest, ACacheFileThatIsNoThumbnailIsMadeAgain) {
    test::writePatternPng(image, {640, 920}, 1);
    const CachedThumbnail good = cache.thumbnailOf(image);
    ASSERT_FALSE(good.failure);
    const fs::path file = *cache.fileFor(image);
    // Kept both to build the cut-short damage and as the content a rewrite must give back.
    const std::string bytes = test::readBytes(file);
    const fs::path wide = folder.file("wide.png");
    // A real PNG but 400 wide, wider than any thumbnail, so it must be turned down for its size,
    // not its format.
    test::writePatternPng(wide, {400, 20}, 1);
    const struct {
        const char* what;
        std::string bytes;
    } damages[] = {
        {"empty", ""},
        {"not a PNG", "GIF89a and more"},
        {"cut short", bytes.substr(0, bytes.size() / 2)},
        {"a PNG too wide for a thumbnail", test::readBytes(wide)},
    };
    for (const auto& damage : damages) {
        test::writeBytes(file, damage.bytes);
        const CachedThumbnail result = cache.thumbnailOf(image);
        ASSERT_FALSE(result.failure) << damage.what;
        EXPECT_TRUE(result.made) << damage.what;
        EXPECT_FALSE(result.notKept) << damage.what;
        EXPECT_EQ(result.thumbnail.rgb, good.thumbnail.rgb) << damage.what;
        // The rewritten file matches the first good one byte for byte.
        EXPECT_EQ(test::readBytes(file), bytes) << damage.what << ": replaced by a good one";
    }
}

TEST_F(ThumbnailCacheTest, NoThumbnailForAPageImageThatIsMissingOrNoPicture) {
    // The page image has not been written yet: a missing file is a disk error, while bytes that
    // are no picture are bad content.
    const CachedThumbnail missing = cache.thumbnailOf(image);
    ASSERT_TRUE(missing.failure);
    EXPECT_EQ(missing.failure->cause, Cause::diskError);
    test::writeBytes(image, "png");
    const CachedThumbnail damaged = cache.thumbnailOf(image);
    ASSERT_TRUE(damaged.failure);
    EXPECT_EQ(damaged.failure->cause, Cause::badContent);
    EXPECT_FALSE(fs::exists(folder.path() / "cache")) << "nothing kept";
}

TEST_F(ThumbnailCacheTest, AFolderThatWillNotTakeItStillGivesTheThumbnail) {
    test::writePatternPng(image, {320, 460}, 1);
    // A plain file where the cache's parent folder belongs, so cache/thumbnails cannot be created.
    test::writeBytes(folder.path() / "cache", "a file where the folder should be");
    const CachedThumbnail result = cache.thumbnailOf(image);
    EXPECT_FALSE(result.failure);
    EXPECT_TRUE(result.made);
    EXPECT_TRUE(result.notKept);
    // 320 wide scales to 160, the same as a kept thumbnail.
    EXPECT_EQ(result.thumbnail.width, 160);
}

TEST(ThumbnailFolder, IsTheUsersCacheFolder) {
    // The first argument is used only when it is an absolute path; null, empty and relative ones
    // fall back to .cache under the home folder given second.
    EXPECT_EQ(thumbnailFolder("/c", "/home/u"), fs::path("/c/pagiro/thumbnails"));
    EXPECT_EQ(thumbnailFolder(nullptr, "/home/u"), fs::path("/home/u/.cache/pagiro/thumbnails"));
    EXPECT_EQ(thumbnailFolder("", "/home/u"), fs::path("/home/u/.cache/pagiro/thumbnails"));
    EXPECT_EQ(thumbnailFolder("relative", "/home/u"), fs::path("/home/u/.cache/pagiro/thumbnails"));
}

}  // namespace
}  // namespace pagiro
