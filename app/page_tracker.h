#pragma once
// Pages rather than loose tiles: the outputs of the list (batch/output_kind.h)
// made as what they are made from comes complete. Once every tile of a page
// has finished, the page is stitched into one image; once every page a
// section was asked for has its image, the section becomes one PDF; once
// every page of a whole edition asked for with its PDF has its image, the
// edition becomes one PDF. The writing runs on the assembler's thread. A page with a failed or deleted tile is not stitched,
// and says so. An image or PDF already on disk is taken as made only when
// the section's record vouches for it; otherwise it is set aside and made
// anew. A tile that turns out not to decode is set aside and fetched again,
// once; a second time it fails.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/app_events.h"
#include "app/hand_over.h"
#include "batch/output_layout.h"
#include "downloads/task_list.h"
#include "pages/page_assembler.h"
#include "pages/pdf_document.h"
#include "outputs/output_plan.h"
#include "text/text_recognition.h"

namespace pagiro {

class PageTracker {
public:
    // A finished tile that could not be decoded: fetch it again (its file
    // has been set aside), or, when it was fetched again already, fail it.
    using DamagedTile = std::function<void(TaskId tile, Failure why, bool fetchAgain)>;

    // text: recognises each page image's text (nullptr: none is). The PDFs
    // are written as soon as their page images are there, and written again
    // with the text layer once every page's text has settled.
    PageTracker(const TaskList& tasks, OutputLayout& layout, PageAssembler& assembler, TextRecognition* text,
                const HandOver& handOver, bool assemble, Tell tell, DamagedTile damaged);

    // Pages recognised from now on by text (nullptr: none). A page already
    // being read is still written.
    void recogniseWith(TextRecognition* text) { text_ = text; }

    // The pages a section is asked for, in order: its PDF is written once
    // each has its image.
    void expectSection(const Edition& edition, const Section& section, const std::filesystem::path& sectionFolder,
                       std::vector<PageKey> pages);
    // A whole edition asked for with its PDF: its sections, in order. The PDF
    // is written once every page of every section has its image.
    void expectEdition(const Edition& edition, std::vector<Section> sections);
    // The editions asked for whose PDF could not be made for want of pages:
    // told as not made, with the pages missing. Once everything has settled.
    void tellEditionsNotMade();
    // A page's tiles, row by row, already on their way: it is judged now and
    // again as each tile settles.
    void trackPage(const PageKey& page, std::string section, std::vector<TaskId> tiles);
    // A tile finished, failed or was deleted.
    void tileSettled(TaskId tile);

    // What a restart needs: the pages without their image yet, each with its
    // tiles, and the sections without their PDF yet.
    struct UnfinishedPage {
        PageKey key;
        std::string section;
        std::vector<TaskId> tiles;
    };
    struct UnfinishedSection {
        std::filesystem::path folder;
        std::string name;
        std::vector<PageKey> pages;
    };
    std::vector<UnfinishedPage> unfinishedPages() const;
    std::vector<UnfinishedSection> unfinishedSections() const;
    // After a restart: a page that has its image already (false, and nothing
    // kept, when it has none), and a second look at a section once its pages
    // are known again.
    bool restoreAssembled(const PageKey& page, std::string section);
    // A page of an edition fetched earlier whose image is vouched: its text
    // and its PDFs are made as for a page stitched now. False (nothing
    // kept) when its image is not vouched.
    bool takeUpPage(const PageKey& page, std::string section);
    void reviewSection(const std::filesystem::path& sectionFolder) { checkSection(sectionFolder); }

    // "全部开始": the page images and PDFs that could not be written are
    // tried again, and the editions' PDFs looked at again (pages whose tiles failed wait for them). Whether any was.
    bool retryFailed();
    // Whether it would try anything again.
    bool anyFailed() const;

    // Whether a page image or a PDF is being written, or a text read; and
    // the same leaving out the texts.
    bool busy() const { return jobs_ > 0; }
    bool busyBesideTexts() const { return jobs_ > texts_; }
    // The outputs still to make or being made, as the plan says them: page
    // images of pages whose tiles are all still coming or there, texts, and
    // PDFs (a first writing, or again with their texts).
    OutputPlan workLeft() const;
    // The page image of the tile's page, once written.
    std::optional<std::filesystem::path> pageImageOf(TaskId tile) const;

private:
    struct Page {
        std::string section;
        std::vector<TaskId> tiles;
        bool assembling = false;
        bool assembled = false;
        bool imageFailed = false;  // the last try to write its image failed
        bool texting = false;
        bool textDone = false;      // written, or vouched for by the record
        bool textFailed = false;    // the last try failed
        std::optional<PageText> text;  // its words and boxes, once recognised in this run
        bool wordsLost = false;        // read again for a PDF, and that failed
    };
    // How far one output of a section or an edition has come.
    struct PdfState {
        bool started = false;  // found or written in this run, or being written
        bool written = false;
        bool writing = false;  // at first, or again with its texts
        bool failed = false;   // the last try to write it failed
    };
    struct SectionPages {
        Edition edition;
        Section section;
        std::string name;
        std::vector<PageKey> pages;
        PdfState pdf;
    };
    struct EditionPages {
        std::vector<Section> sections;
        PdfState pdf;
    };

    void checkPage(const PageKey& key);
    // The page's image is there: its text is recognised, unless the record
    // vouches for it already.
    void checkText(const PageKey& key, Page& page);
    // A text vouched for by an earlier run: its words went with that run's
    // memory, and a PDF written again needs them.
    void readWordsAgain(const PageKey& key, Page& page);
    // The page's image is vouched: its text begun, its PDFs looked at.
    void imageReady(const PageKey& key, Page& page);
    // Whether the page's text is settled (read, failed, or not asked for).
    bool textSettled(const PageKey& key) const;
    // The pages of keys whose words this run holds.
    std::set<int> textsInMemory(const std::vector<PageKey>& keys) const;
    // Every page's text settled, and some held that a PDF carrying carried lacks.
    enum class Laying { notDue, waiting, due };
    Laying textsToLay(const std::vector<PageKey>& keys, const std::set<PageKey>& carried);
    void textWritten(const PageKey& key, std::optional<Failure> failure, PageText text);
    void report(const PageKey& key, const Page& page, std::size_t failedTiles);
    void tellOutput(OutputPlace place, const std::optional<Failure>& failure, bool found = false);
    OutputPlace imagePlace(const PageKey& key, const Page& page) const;
    OutputPlace textPlace(const PageKey& key, const Page& page) const;
    OutputPlace sectionPdfPlace(const std::filesystem::path& sectionFolder, const SectionPages& section) const;
    void pageWritten(const PageKey& key, PageOutcome outcome);
    // Whether a bad tile is fetched again (nothing is reported yet then).
    bool tileDamaged(const PageKey& key, const Page& page, std::size_t tile, const Failure& why);
    void tellMoved(const std::string& section, const std::vector<MovedAside>& moved);
    void checkSection(const std::filesystem::path& sectionFolder);
    void startSectionPdf(const std::filesystem::path& sectionFolder, SectionPages& section);
    void laySectionTexts(const std::filesystem::path& sectionFolder, SectionPages& section);
    // again: written over the PDF of ours that is there, with its text layer.
    void writeSectionPdf(const std::filesystem::path& sectionFolder, SectionPages& section, std::vector<int> numbers,
                         bool again);
    void pdfWritten(const std::filesystem::path& sectionFolder, std::vector<int> pages, std::set<int> texts,
                    std::optional<Failure> failure);
    void checkEdition(const Edition& edition);
    // The whole paper's PDF as it would be written now; false while a page lacks its image.
    bool editionDocument(const Edition& edition, const EditionPages& asked, PdfDocument& document,
                         std::vector<OutputLayout::EditionPart>& parts) const;
    void layEditionTexts(const Edition& edition, EditionPages& asked);
    void writeEditionPdf(const Edition& edition, EditionPages& asked, PdfDocument document,
                         std::vector<OutputLayout::EditionPart> parts, bool again);
    // The section folder of the edition's section, once its batch claimed it.
    const std::filesystem::path* folderOf(const Edition& edition, const Section& section) const;
    // The pages of the edition still without their image.
    std::size_t pagesMissing(const Edition& edition, const EditionPages& pages) const;
    void editionPdfWritten(const Edition& edition, std::vector<OutputLayout::EditionPart> parts,
                           std::optional<Failure> failure);
    // The pages of a section as the PDF shows them: labels from their codes.
    PdfSection pdfSection(const SectionPages& section) const;
    const TaskList& tasks_;
    OutputLayout& layout_;
    PageAssembler& assembler_;
    TextRecognition* text_;
    const HandOver& handOver_;
    const bool assemble_;
    const Tell tell_;
    const DamagedTile damaged_;

    std::size_t jobs_ = 0;
    std::size_t texts_ = 0;  // of the jobs, texts being read
    std::map<PageKey, Page> pages_;
    // By task id: the key in pages_, whose entries stay as long as the tracker.
    std::unordered_map<std::uint64_t, const PageKey*> pageOfTile_;
    std::unordered_set<std::uint64_t> fetchedAgain_;        // tiles fetched again for not decoding
    std::map<std::filesystem::path, SectionPages> sections_;  // by section folder
    std::map<std::pair<std::string, std::string>, EditionPages> editions_;  // by publication and date
};

}  // namespace pagiro
