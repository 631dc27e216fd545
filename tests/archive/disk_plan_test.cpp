// What may leave the save folder, over save folders made by hand: only what
// the records vouch for and the PDFs on disk hold, never a folder whose record
// cannot be read, never through a link out of the save folder.

#include "archive/disk_plan.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <set>

#include "archive_fixture.h"
#include "base/file_system.h"
#include "pages/owned_tmp_file.h"
#include "pages/page_image.h"
#include "pages/png_writer.h"

namespace pagiro::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Why = Kept::Why;

void writePdfOfPages(const fs::path& file, int pages) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper document(pdf);
    for (int i = 0; i < pages; ++i) {
        document.addPage(pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 10 10] >>")),
                         false);
    }
    QPDFWriter writer(pdf, file.c_str());
    writer.write();
}

// A small page image of one colour of its own: seed tells pages apart.
void writePageImage(const fs::path& file, int seed) {
    fs::remove(file);
    OwnedTmpFile out(file);
    ASSERT_EQ(out.open(), std::nullopt);
    PngWriter writer(out, "page");
    ASSERT_EQ(writer.begin(4, 4, 3, PngForm::rgb), std::nullopt);
    const std::vector<std::uint8_t> row(12, static_cast<std::uint8_t>(seed));
    for (int y = 0; y < 4; ++y) ASSERT_EQ(writer.writeRow(row.data()), PngWriter::Row::written);
    ASSERT_EQ(out.commit(), std::nullopt);
}

// A PDF of the page images, as the program writes it.
void writePdfOf(const fs::path& file, const std::vector<fs::path>& images) {
    fs::remove(file);
    ASSERT_EQ(writePdf(images, file), std::nullopt);
}

// Cut off in the middle, as a full disk or a killed copy leaves it.
void cutInHalf(const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }

const std::vector<std::string> tileFiles = {"0-0.png", "5-6.png", "1-2.png.tmp", "1-2.png.tmp.validator", "3-4_旧.png"};

// An edition as a complete run leaves it: 要闻 (pages 1-2) and 经济 (page 1),
// each page with its image and its tiles, each section's PDF and the whole
// paper's, all vouched for by the records.
struct Paper {
    fs::path root;
    std::string date;
    EditionRecord news;
    EditionRecord economy;
    bool editionPdf = true;

    Paper(fs::path save, std::string day) : root(std::move(save)), date(std::move(day)) {
        news = recordOf("tsn", date, "A", "要闻", 1, 2);
        economy = recordOf("tsn", date, "B", "经济", 1, 1);
        for (EditionRecord* record : {&news, &economy}) {
            for (const auto& [page, address] : record->tileAddresses) {
                record->pageImages.insert(page);
                record->sectionPdf.push_back(page);
                record->editionPdf.push_back(page);
            }
        }
    }
    fs::path folder(const std::string& name) const { return root / ("tsn_" + date) / name; }
    fs::path save() const { return root / ("tsn_" + date); }

    void write() const {
        const OutputLayout layout(save());
        std::vector<fs::path> wholePaper;
        int seed = 0;
        for (const EditionRecord* record : {&news, &economy}) {
            const fs::path section = writeSection(save(), record->name, *record);
            for (const auto& [page, address] : record->tileAddresses) {
                for (const std::string& tile : tileFiles) writeFile(section / std::to_string(page) / tile, "tile");
            }
            for (const int page : record->pageImages) writePageImage(layout.pageImage({section, page}), ++seed);
            const auto images = [&](const std::vector<int>& pages) {
                std::vector<fs::path> files;
                for (const int page : pages) files.push_back(layout.pageImage({section, page}));
                return files;
            };
            if (!record->sectionPdf.empty()) writePdfOf(layout.sectionPdf(section), images(record->sectionPdf));
            for (fs::path& image : images(record->editionPdf)) wholePaper.push_back(std::move(image));
        }
        if (editionPdf) writePdfOf(save() / ("tsn_" + date + ".pdf"), wholePaper);
    }
};

// 经济 with two pages, as many as 要闻.
EditionRecord twoPagesOfEconomy(const std::string& date) {
    EditionRecord record = recordOf("tsn", date, "B", "经济", 1, 2);
    for (const auto& [page, address] : record.tileAddresses) {
        record.pageImages.insert(page);
        record.sectionPdf.push_back(page);
        record.editionPdf.push_back(page);
    }
    return record;
}

std::set<std::string> removed(const DiskPlan& plan) {
    std::set<std::string> paths;
    for (const Removal& removal : plan.removals) paths.insert(utf8FromPath(removal.path.lexically_relative(plan.saveFolder)));
    return paths;
}

std::multiset<Why> keptFor(const DiskPlan& plan) {
    std::multiset<Why> whys;
    for (const Kept& kept : plan.kept) whys.insert(kept.why);
    return whys;
}

struct Case {
    std::string name;
    std::function<void(Paper&)> before;  // changes the paper before it is written
    std::function<void(Paper&)> after;   // changes the disk once it is written
    std::set<std::string> removed;
    std::multiset<Why> kept;
};

TEST(DiskPlan, TilesGoOnlyForPagesWhoseImageAndPdfsCheckOut) {
    const ScratchFolder scratch("disk-plan-tiles");
    const fs::path outside = scratch.path() / "elsewhere";
    const std::vector<Case> cases = {
        {"complete", {}, {}, {"要闻/1", "要闻/2", "经济/1"}, {}},
        {"page missing from its section PDF",
         [](Paper& p) { p.news.sectionPdf = {1}; }, {}, {"要闻/1", "经济/1"}, {Why::notInPdf}},
        {"page image removed by hand", {}, [](Paper& p) { fs::remove(p.save() / "经济" / "1.png"); },
         {"要闻/1", "要闻/2"}, {Why::notInPdf}},
        {"section PDF cut off", {}, [](Paper& p) { cutInHalf(p.save() / "要闻.pdf"); }, {"经济/1"},
         {Why::pdfDamaged, Why::notInPdf}},
        {"section PDF with another count of pages", {}, [](Paper& p) { writePdfOfPages(p.save() / "经济.pdf", 2); },
         {"要闻/1", "要闻/2"}, {Why::pdfDamaged, Why::notInPdf}},
        {"another section's PDF of as many pages in its place",
         [](Paper& p) { p.economy = twoPagesOfEconomy(p.date); },
         [](Paper& p) { fs::copy_file(p.save() / "经济.pdf", p.save() / "要闻.pdf", fs::copy_options::overwrite_existing); },
         {"经济/1", "经济/2"}, {Why::pdfDamaged, Why::notInPdf}},
        {"whole paper's PDF cut off", {}, [](Paper& p) { cutInHalf(p.save() / ("tsn_" + p.date + ".pdf")); }, {},
         {Why::pdfDamaged, Why::notInPdf, Why::notInPdf}},
        {"no whole paper's PDF asked for",
         [](Paper& p) {
             p.editionPdf = false;
             p.news.editionPdf.clear();
             p.economy.editionPdf.clear();
         },
         {}, {"要闻/1", "要闻/2", "经济/1"}, {}},
        // The whole paper's PDF then shows more pages than the records left
        // account for: it cannot vouch for 要闻's pages either.
        {"damaged record", {}, [](Paper& p) { writeFile(p.save() / "经济" / ".pagiro-edition", "pagiro-edition\tx"); },
         {}, {Why::recordUnreadable, Why::pdfDamaged, Why::notInPdf}},
        {"page folder a link out of the save folder", {},
         [&](Paper& p) {
             fs::create_directories(outside);
             writeFile(outside / "0-0.png", "mine");
             fs::remove_all(p.save() / "要闻" / "2");
             fs::create_directory_symlink(outside, p.save() / "要闻" / "2");
         },
         {"要闻/1", "经济/1"}, {Why::outsideSaveFolder}},
        {"a file of the user's among the tiles", {},
         [](Paper& p) { writeFile(p.save() / "经济" / "1" / "notes.txt", "mine"); },
         {"要闻/1", "要闻/2", "经济/1/0-0.png", "经济/1/1-2.png.tmp", "经济/1/1-2.png.tmp.validator",
          "经济/1/3-4_旧.png", "经济/1/5-6.png"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paper paper(scratch.path(), "20261212");
        fs::remove_all(paper.save());
        if (c.before) c.before(paper);
        paper.write();
        if (c.after) c.after(paper);

        const DiskPlan plan = planTilesAway(paper.save(), Edition{"tsn", "20261212"});

        EXPECT_FALSE(plan.failure);
        EXPECT_EQ(removed(plan), c.removed);
        EXPECT_EQ(keptFor(plan), c.kept);
        for (const Removal& removal : plan.removals) EXPECT_FALSE(stillInside(paper.save(), removal.path));
        // Another edition's tiles are not this run's to touch.
        EXPECT_TRUE(planTilesAway(paper.save(), Edition{"tsn", "20261213"}).removals.empty());
    }
    EXPECT_TRUE(fs::exists(outside / "0-0.png"));
}

TEST(DiskPlan, EditionsPastTheirAgeGoWholeOnlyWhenEveryPageIsInAPdfThatChecksOut) {
    const ScratchFolder scratch("disk-plan-days");
    const fs::path outside = scratch.path() / "elsewhere";
    const std::set<std::string> whole = {"要闻", "经济", "要闻.pdf", "经济.pdf", "tsn_20261201.pdf"};
    const auto noWholePaper = [](Paper& p) {
        p.editionPdf = false;
        p.news.editionPdf.clear();
        p.economy.editionPdf.clear();
    };
    const std::vector<Case> cases = {
        {"old and complete", {}, {}, whole, {}},
        // Its pages are in no PDF: the file of its name holds 经济's pictures.
        {"another section's PDF of as many pages in its place",
         [&](Paper& p) {
             noWholePaper(p);
             p.economy = twoPagesOfEconomy(p.date);
         },
         [](Paper& p) { fs::copy_file(p.save() / "经济.pdf", p.save() / "要闻.pdf", fs::copy_options::overwrite_existing); },
         {}, {Why::pdfDamaged, Why::incomplete}},
        // What the records name goes, file by file; the rest stays with its folder.
        {"a page its record does not name", {}, [](Paper& p) { writeFile(p.save() / "要闻" / "3.png", "a page"); },
         {"要闻/1.png", "要闻/2.png", "要闻/1", "要闻/2", "要闻/.pagiro-edition", "经济", "要闻.pdf", "经济.pdf",
          "tsn_20261201.pdf"},
         {Why::notNamed}},
        {"the user's notes and photos in a section folder", {},
         [](Paper& p) {
             writeFile(p.save() / "经济" / "notes.txt", "mine");
             writeFile(p.save() / "经济" / "photos" / "a.jpg", "mine");
             writeFile(p.save() / "经济" / "1" / "scan.jpg", "mine");
         },
         {"要闻", "经济/1.png", "经济/1/0-0.png", "经济/1/5-6.png", "经济/1/1-2.png.tmp", "经济/1/1-2.png.tmp.validator",
          "经济/1/3-4_旧.png", "经济/.pagiro-edition", "要闻.pdf", "经济.pdf", "tsn_20261201.pdf"},
         {Why::notNamed, Why::notNamed, Why::notNamed}},
        {"a section PDF cut off, its pages in the whole paper's", {},
         [](Paper& p) { cutInHalf(p.save() / "要闻.pdf"); }, {"要闻", "经济", "经济.pdf", "tsn_20261201.pdf"},
         {Why::pdfDamaged}},
        {"a page in no PDF",
         [](Paper& p) {
             p.editionPdf = false;
             p.news.editionPdf.clear();
             p.economy.editionPdf.clear();
             p.news.sectionPdf = {1};
         },
         {}, {}, {Why::incomplete}},
        {"the whole paper's PDF cut off and a page missing from its section's",
         [](Paper& p) { p.news.sectionPdf = {1}; }, [](Paper& p) { cutInHalf(p.save() / "tsn_20261201.pdf"); }, {},
         {Why::pdfDamaged, Why::incomplete}},
        {"a section PDF a link out of the save folder, no whole paper's",
         [](Paper& p) {
             p.editionPdf = false;
             p.news.editionPdf.clear();
             p.economy.editionPdf.clear();
         },
         [&](Paper& p) {
             fs::create_directories(outside);
             fs::rename(p.save() / "经济.pdf", outside / "经济.pdf");
             fs::create_symlink(outside / "经济.pdf", p.save() / "经济.pdf");
         },
         {}, {Why::incomplete}},
        {"damaged record", {}, [](Paper& p) { writeFile(p.save() / "经济" / ".pagiro-edition", "garbage"); },
         // The rest of the edition is whole in its own PDFs and goes; the folder
         // nobody can vouch for stays, and so does the whole paper's PDF, whose
         // pages the records left no longer account for.
         {"要闻", "要闻.pdf"}, {Why::recordUnreadable, Why::pdfDamaged}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paper paper(scratch.path(), "20261201");
        fs::remove_all(paper.save());
        if (c.before) c.before(paper);
        paper.write();
        if (c.after) c.after(paper);

        const DiskPlan plan = planOldEditionsAway(paper.save(), sys_days(2026y / 12 / 20), 7);

        EXPECT_FALSE(plan.failure);
        EXPECT_EQ(removed(plan), c.removed);
        EXPECT_EQ(keptFor(plan), c.kept);
        // A day younger than the age asked for is not looked at.
        EXPECT_TRUE(planOldEditionsAway(paper.save(), sys_days(2026y / 12 / 20), 19).removals.empty());
    }
    EXPECT_TRUE(fs::exists(outside / "经济.pdf"));
}

}  // namespace
}  // namespace pagiro::test
