/*
 * Follows each page from its tiles to its outputs and tells every outcome through tell_. Once
 * every tile of a page has settled, the assembler stitches the page image on its own thread. The
 * result comes back through the hand-over to pageWritten, which may start text recognition and
 * then looks at the section PDF and the edition PDF; each PDF is written once all of its pages
 * have images. A PDF already written is written again with a text layer once its pages' texts have
 * settled, with the words read back from disk, or recognised again when they are not in memory.
 * OutputLayout's records decide which files on disk belong to this edition, and a file they do not
 * vouch for is set aside before anything is written in its place. jobs_ and texts_ count
 * background work in flight: each is raised before a job starts and lowered in that job's
 * handed-over callback.
 */
#include "app/page_tracker.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "batch/page_plan.h"
#include "catalogue/shown_date.h"
#include "pages/page_words_alto.h"

namespace pagiro {
namespace {

// A tile id of 0 gives key 0, which trackPage never enters in pageOfTile_.
std::uint64_t keyOf(TaskId id) { return static_cast<std::uint64_t>(id); }

constexpr std::string_view producer = "Pagiro " PAGIRO_VERSION;

// The PDFs' title is the publication, a space, then the date as shownDate gives it.
std::string titleOf(const Edition& edition) { return edition.publication + " " + shownDate(edition.date); }

}  // namespace

PageTracker::PageTracker(const TaskList& tasks, OutputLayout& layout, PageAssembler& assembler,
                         TextRecognition* text, const HandOver& handOver, bool assemble, Tell tell,
                         DamagedTile damaged)
    : tasks_(tasks),
      layout_(layout),
      assembler_(assembler),
      text_(text),
      handOver_(handOver),
      assemble_(assemble),
      tell_(std::move(tell)),
      damaged_(std::move(damaged)) {}

// Replaces any earlier expectation for the folder. Only started is reset, so a PDF that was
// written or failed keeps that state. Nothing is checked here: the section PDF is looked at when
// one of its images becomes ready.
void PageTracker::expectSection(const Edition& edition, const Section& section,
                                const std::filesystem::path& sectionFolder, std::vector<PageKey> pages) {
    SectionPages& known = sections_[sectionFolder];
    known.edition = edition;
    known.section = section;
    known.name = section.name;
    known.pages = std::move(pages);
    known.pdf.started = false;
}

// Checked at once, since every page of the edition may already have its image.
void PageTracker::expectEdition(const Edition& edition, std::vector<Section> sections) {
    EditionPages& known = editions_[{edition.publication, edition.date}];
    known.sections = std::move(sections);
    known.pdf.started = false;
    checkEdition(edition);
}

void PageTracker::trackPage(const PageKey& key, std::string section, std::vector<TaskId> tiles) {
    // try_emplace keeps an existing page's flags and text; only its section and tiles are replaced
    // below.
    auto [entry, added] = pages_.try_emplace(key);
    for (const TaskId tile : tiles) {
        // Each tile is pointed at the page's key as held in pages_, replacing any page it pointed
        // at before.
        if (keyOf(tile) != 0) pageOfTile_.insert_or_assign(keyOf(tile), &entry->first);
    }
    Page& page = entry->second;
    page.section = std::move(section);
    page.tiles = std::move(tiles);
    // An image removed since is made again.
    if (!added && page.assembled && !layout_.vouchesForPageImage(key)) page.assembled = false;
    // Its image made earlier in this run of the program, or taken up from
    // an earlier one: told as found, and its text may be wanted now that
    // was not then.
    if (page.assembled) {
        tellOutput(imagePlace(key, page), std::nullopt, true);
        report(key, page, 0);
        imageReady(key, page);
        return;
    }
    checkPage(key);
}

void PageTracker::tileSettled(TaskId tile) {
    const auto found = pageOfTile_.find(keyOf(tile));
    if (found == pageOfTile_.end()) return;
    const PageKey key = *found->second;
    // A tile no longer in the task list is unmapped, but its page is still judged, and there the
    // tile counts as failed.
    if (!tasks_.find(tile)) pageOfTile_.erase(found);  // deleted
    checkPage(key);
}

void PageTracker::checkPage(const PageKey& key) {
    const auto found = pages_.find(key);
    if (found == pages_.end()) return;
    Page& page = found->second;
    // A page whose image is being made, or is already made, is not judged again.
    if (page.assembling || page.assembled) return;

    std::size_t failed = 0;
    TileGrid grid{tileRows, tileColumns, {}};
    for (const TaskId id : page.tiles) {
        const Task* tile = tasks_.find(id);
        if (!tile || tile->state == TaskState::failed) {
            ++failed;
            continue;
        }
        // A tile that is neither failed nor finished stops the check without a report; the page is
        // judged again when that tile settles.
        if (tile->state != TaskState::finished) return;  // not settled yet
        grid.tiles.push_back(tile->target);
    }
    // Missing tile ids count as failed: a page listing two ids fewer than tilesPerPage gets two
    // more failures. The min keeps a longer list from going below zero.
    failed += static_cast<std::size_t>(tilesPerPage) - std::min<std::size_t>(page.tiles.size(), tilesPerPage);
    if (failed > 0) {
        report(key, page, failed);
        return;
    }
    const std::filesystem::path image = layout_.pageImage(key);
    // An image the record vouches for is taken as it is. With assembling off, the page is reported
    // as it stands and counts as assembled only when vouched for.
    if (layout_.vouchesForPageImage(key) || !assemble_) {
        page.assembled = layout_.vouchesForPageImage(key);
        if (page.assembled) tellOutput(imagePlace(key, page), std::nullopt, true);
        report(key, page, 0);
        if (page.assembled) imageReady(key, page);
        return;
    }
    // An image no record vouches for (yesterday's, another address's) is
    // never taken for this page's: it goes aside first.
    std::vector<MovedAside> moved;
    if (auto failure = layout_.setAside(image, moved)) {
        // imageFailed lets retryFailed look at the page again.
        page.imageFailed = true;
        tellOutput(imagePlace(key, page), failure);
        report(key, page, 0);
        return;
    }
    tellMoved(page.section, moved);
    // Raised before the job starts and lowered in pageWritten. While assembling is set, checkPage
    // leaves the page alone.
    page.assembling = true;
    ++jobs_;
    // Called on the assembler's thread, maybe while App goes: it touches
    // nothing of this tracker but through the hand-over.
    assembler_.assemble(std::move(grid), image, [this, &handOver = handOver_, key](PageOutcome outcome) {
        // The tracker is touched only inside the posted work, which runs on the view's thread, and
        // not at all once the hand-over is closed.
        handOver.post([this, key, outcome = std::move(outcome)] { pageWritten(key, outcome); });
    });
}

void PageTracker::pageWritten(const PageKey& key, PageOutcome outcome) {
    // Entries of pages_ are never erased, so the page is still there.
    Page& page = pages_.at(key);
    page.assembling = false;
    --jobs_;
    std::optional<Failure> failure = std::move(outcome.failure);
    // A damaged tile that could be set aside ends the step here, with nothing told for the image;
    // the page is judged again once that tile settles. Any other assembler failure is told as the
    // image's failure.
    if (failure && outcome.badTile && tileDamaged(key, page, *outcome.badTile, *failure)) return;
    // The record vouches for the image only after it is written; a failure to record counts as the
    // image's failure.
    if (!failure) failure = layout_.pageImageWritten(key);
    page.assembled = !failure;
    if (page.assembled) {
        // Read from the image it had before, if any.
        page.textDone = page.textFailed = false;
        page.text.reset();
    }
    page.imageFailed = failure.has_value();
    tellOutput(imagePlace(key, page), failure);
    report(key, page, 0);
    if (page.assembled) imageReady(key, page);
}

void PageTracker::imageReady(const PageKey& key, Page& page) {
    // Text is read at most once per image: never while a read is running, and never after the text
    // is done or has failed.
    if (text_ && !page.texting && !page.textDone && !page.textFailed) checkText(key, page);
    // The PDFs never wait for the text: they are written now, and again
    // with the text layer once their pages' texts have come.
    checkSection(key.sectionFolder);
}

bool PageTracker::textSettled(const PageKey& key) const {
    // An unknown page counts as not settled, which keeps any PDF that lists it waiting.
    const auto page = pages_.find(key);
    return page != pages_.end() && !page->second.texting &&
           (!text_ || page->second.textDone || page->second.textFailed);
}

void PageTracker::checkText(const PageKey& key, Page& page) {
    OutputPlace place = textPlace(key, page);
    // A vouched text file counts as done without a read. page.text stays empty, so a PDF that
    // needs the words reads them from disk or recognises the page again.
    if (layout_.vouchesForPageText(key)) {
        page.textDone = true;
        tellOutput(std::move(place), std::nullopt, true);
        return;
    }
    // A text file no record vouches for was read from another image.
    std::vector<MovedAside> moved;
    if (auto failure = layout_.setAside(place.path, moved)) {
        page.textFailed = true;
        tellOutput(std::move(place), failure);
        return;
    }
    tellMoved(page.section, moved);
    page.texting = true;
    // Cleared here for a retry. texting blocks a second read until textWritten runs.
    page.textFailed = false;
    ++jobs_;
    ++texts_;
    // Called on the recogniser's thread: the file is written there, and the
    // rest handed over.
    // A words file no record vouches for is left over from a killed run.
    std::filesystem::path wordsFile = layout_.pageWords(key);
    moved.clear();
    // When the words file cannot be set aside, its path is emptied and no words are written; the
    // text itself still is.
    if (layout_.setAside(wordsFile, moved)) wordsFile.clear();
    tellMoved(page.section, moved);
    text_->recognise(layout_.pageImage(key), [this, &handOver = handOver_, key, file = place.path,
                                              wordsFile = std::move(wordsFile)](std::optional<Failure> failure,
                                                                                 PageText text) {
        if (!failure) failure = writePageText(text, file);
        // The words are an aid to the PDFs, not the text itself: without
        // them a later run reads the page again.
        const bool words = !failure && !wordsFile.empty() && !writePageWords(text, wordsFile);
        handOver.post([this, key, failure = std::move(failure), text = std::move(text), words]() mutable {
            // The record vouches for both at once; textWritten then finds the text vouched for.
            if (!failure && words) failure = layout_.pageTextWritten(key, true);
            textWritten(key, std::move(failure), std::move(text));
        });
    });
}

void PageTracker::readWordsAgain(const PageKey& key, Page& page) {
    // Nothing is written and nothing is told: the words only refill page.text. A failure sets
    // wordsLost, after which textsToLay stops waiting for this page's words.
    page.texting = true;
    ++jobs_;
    ++texts_;
    // The text file stays as it is, vouched for; only the words come back,
    // for the PDFs to be written again with them.
    text_->recognise(layout_.pageImage(key), [this, &handOver = handOver_, key](std::optional<Failure> failure,
                                                                                PageText text) {
        handOver.post([this, key, failure = std::move(failure), text = std::move(text)]() mutable {
            Page& page = pages_.at(key);
            page.texting = false;
            --jobs_;
            --texts_;
            if (failure) {
                page.wordsLost = true;
            } else {
                page.text = std::move(text);
            }
            // Looked at again, so that the PDFs can be written with the words now held in memory.
            checkSection(key.sectionFolder);
        });
    });
}

void PageTracker::textWritten(const PageKey& key, std::optional<Failure> failure, PageText text) {
    Page& page = pages_.at(key);
    page.texting = false;
    --jobs_;
    --texts_;
    // The text counts as done only once the record vouches for it, and only then is the recognised
    // text kept in memory.
    if (!failure) failure = layout_.pageTextWritten(key);
    page.textDone = !failure;
    page.textFailed = failure.has_value();
    if (!failure) page.text = std::move(text);
    OutputPlace place = textPlace(key, page);
    tellOutput(std::move(place), failure);
    // Its PDFs go on, with its words or without them.
    checkSection(key.sectionFolder);
}

bool PageTracker::tileDamaged(const PageKey& key, const Page& page, std::size_t tile, const Failure& why) {
    // Returns false, leaving the failure to be told as the image's, in each of these cases: the
    // index is past the page's tiles, the tile is gone or not finished, or its file cannot be set
    // aside.
    if (tile >= page.tiles.size()) return false;
    const TaskId id = page.tiles[tile];
    const Task* task = tasks_.find(id);
    if (!task || task->state != TaskState::finished) return false;
    // Its file is kept, under another name, for whoever wants to look at it;
    // the page is made from a copy fetched again.
    std::vector<MovedAside> moved;
    if (layout_.setAside(task->target, moved)) return false;
    tellMoved(page.section, moved);
    // True only the first time this tile is damaged: the tile is fetched again once, and a second
    // damage is told as final.
    const bool again = fetchedAgain_.insert(keyOf(id)).second;
    Failure damaged{Cause::notAnImage, describe(why)};
    tell_(TileDamaged{page.section, key, task->name, damaged, again});
    // Either way the page is judged again once the tile settles.
    damaged_(id, std::move(damaged), again);
    return true;
}

void PageTracker::tellMoved(const std::string& section, const std::vector<MovedAside>& moved) {
    for (const MovedAside& aside : moved) tell_(FolderMovedAside{section, aside});
}

// failedTiles is 0 both for an image made and for one that failed or was not made; the image path
// is given only for an assembled page.
void PageTracker::report(const PageKey& key, const Page& page, std::size_t failedTiles) {
    PageReport report;
    report.section = page.section;
    report.page = key;
    report.tiles = page.tiles.size();
    report.failedTiles = failedTiles;
    if (page.assembled) report.image = layout_.pageImage(key);
    tell_(PageSettled{std::move(report)});
}

// found marks an output taken from disk rather than one made now.
void PageTracker::tellOutput(OutputPlace place, const std::optional<Failure>& failure, bool found) {
    if (failure) {
        tell_(OutputFailed{std::move(place), *failure});
    } else {
        tell_(OutputWritten{std::move(place), found});
    }
}

OutputPlace PageTracker::imagePlace(const PageKey& key, const Page& page) const {
    const auto section = sections_.find(key.sectionFolder);
    // A page of a section not yet expected carries an empty Edition.
    return OutputPlace{OutputKind::pageImage, page.section, key,
                       section == sections_.end() ? Edition{} : section->second.edition, layout_.pageImage(key)};
}

OutputPlace PageTracker::textPlace(const PageKey& key, const Page& page) const {
    OutputPlace place = imagePlace(key, page);
    place.kind = OutputKind::pageText;
    place.path = layout_.pageText(key);
    return place;
}

OutputPlace PageTracker::sectionPdfPlace(const std::filesystem::path& sectionFolder,
                                         const SectionPages& section) const {
    // The section PDF's key is the section folder with page 0.
    return OutputPlace{OutputKind::sectionPdf, section.name, PageKey{sectionFolder, 0}, section.edition,
                       layout_.sectionPdf(sectionFolder)};
}

// One PDF page per section page, in the section's order; a page's text goes in only when it is
// held in memory.
PdfSection PageTracker::pdfSection(const SectionPages& section) const {
    PdfSection pdf{section.name, {}};
    for (const PageKey& key : section.pages) {
        const auto page = pages_.find(key);
        pdf.pages.push_back(PdfPage{layout_.pageImage(key), pageCode(section.section, key.page),
                                    page == pages_.end() ? std::nullopt : page->second.text});
    }
    return pdf;
}

void PageTracker::checkSection(const std::filesystem::path& sectionFolder) {
    const auto found = sections_.find(sectionFolder);
    if (found == sections_.end()) return;
    startSectionPdf(sectionFolder, found->second);
    // After the section's own: the whole paper's PDF is the longer job.
    checkEdition(found->second.edition);
}

void PageTracker::startSectionPdf(const std::filesystem::path& sectionFolder, SectionPages& section) {
    if (section.pdf.writing) return;  // looked at again once written
    if (section.pdf.started) {
        // Once started, the only thing still due is the text layer, and only after the PDF is
        // written.
        if (section.pdf.written) laySectionTexts(sectionFolder, section);
        return;
    }
    std::vector<int> numbers;
    for (const PageKey& key : section.pages) {
        const auto page = pages_.find(key);
        // A page without an image leaves the PDF unstarted; it is looked at again when that image
        // is ready.
        if (page == pages_.end() || !page->second.assembled) return;
        // An image removed since is made again before the PDF is.
        if (!layout_.vouchesForPageImage(key)) {
            // An image no longer vouched for stops counting as made.
            page->second.assembled = false;
            return;
        }
        numbers.push_back(key.page);
    }
    // started keeps a second call from starting the same PDF. A first write that fails clears it
    // again in pdfWritten.
    section.pdf.started = true;
    const std::filesystem::path pdf = layout_.sectionPdf(sectionFolder);
    // Only a PDF written for this edition from these very pages is this one.
    if (layout_.vouchesForSectionPdf(sectionFolder, numbers)) {
        section.pdf.written = true;
        tellOutput(sectionPdfPlace(sectionFolder, section), std::nullopt, true);
        laySectionTexts(sectionFolder, section);
        return;
    }
    std::vector<MovedAside> moved;
    if (auto failure = layout_.setAside(pdf, moved)) {
        // A file that cannot be set aside is told as this PDF's failure, through the same path as
        // a failed write.
        pdfWritten(sectionFolder, {}, {}, std::move(failure));
        return;
    }
    tellMoved(section.name, moved);
    writeSectionPdf(sectionFolder, section, std::move(numbers), false);
}

// The page numbers whose text is in memory; these are the texts a PDF written now will carry.
std::set<int> PageTracker::textsInMemory(const std::vector<PageKey>& keys) const {
    std::set<int> texts;
    for (const PageKey& key : keys) {
        const auto page = pages_.find(key);
        if (page != pages_.end() && page->second.text) texts.insert(key.page);
    }
    return texts;
}

PageTracker::Laying PageTracker::textsToLay(const std::vector<PageKey>& keys, const std::set<PageKey>& carried) {
    // Without a recogniser, no text is ever laid.
    if (!text_) return Laying::notDue;
    bool any = false;
    for (const PageKey& key : keys) {
        // Once every page's text has settled: one writing more, not one a page.
        if (!textSettled(key)) return Laying::waiting;
        // Due only if some page has a finished text that the PDF does not carry yet. Example:
        // pages 1 to 3 are settled, the record carries 1 and 2, and page 3's text is done, so the
        // texts are due.
        any = any || (pages_.at(key).textDone && !carried.contains(key));
    }
    if (!any) return Laying::notDue;
    // The PDF is written whole: every text it is to carry needs its words.
    bool waiting = false;
    for (const PageKey& key : keys) {
        Page& page = pages_.at(key);
        if (page.textDone && !page.text && !page.wordsLost) {
            // Kept on disk by the run that read them; read again only for a
            // folder of an older run, or a words file that no longer reads.
            if (layout_.vouchesForPageWords(key)) {
                PageText words;
                // A false result from readPageWords means the words were read, and the page needs
                // nothing more.
                if (!readPageWords(layout_.pageWords(key), words)) {
                    page.text = std::move(words);
                    continue;
                }
            }
            // Otherwise the page is recognised again. Its callback looks at the section again,
            // which in turn looks at the edition.
            readWordsAgain(key, page);
            waiting = true;
        }
    }
    // A single page still waiting for its words holds back the whole writing.
    return waiting ? Laying::waiting : Laying::due;
}

void PageTracker::laySectionTexts(const std::filesystem::path& sectionFolder, SectionPages& section) {
    // Without the folder's record there is nothing to compare against, so no text layer is
    // written.
    const EditionRecord* record = layout_.recordOf(sectionFolder);
    if (!record) return;
    std::set<PageKey> carried;
    for (const int page : record->sectionPdfTexts) carried.insert(PageKey{sectionFolder, page});
    if (textsToLay(section.pages, carried) != Laying::due) return;
    // Written again with the page numbers the record already holds for this PDF.
    writeSectionPdf(sectionFolder, section, record->sectionPdf, true);
}

void PageTracker::writeSectionPdf(const std::filesystem::path& sectionFolder, SectionPages& section,
                                  std::vector<int> numbers, bool again) {
    section.pdf.writing = true;
    ++jobs_;
    // The title is the publication, date and section name; the subject is the section name.
    PdfDocument document{titleOf(section.edition) + " " + section.name, section.name, std::string(producer),
                         {pdfSection(section)}};
    // The texts are gathered now, while the document is built, so the record names exactly the
    // texts the file carries.
    assembler_.writeDocument(
        std::move(document), layout_.sectionPdf(sectionFolder),
        [this, &handOver = handOver_, sectionFolder, numbers = std::move(numbers),
         texts = textsInMemory(section.pages)](std::optional<Failure> failure) {
            handOver.post([this, sectionFolder, numbers, texts, failure = std::move(failure)] {
                --jobs_;
                pdfWritten(sectionFolder, numbers, texts, failure);
            });
        },
        again);
}

void PageTracker::pdfWritten(const std::filesystem::path& sectionFolder, std::vector<int> pages, std::set<int> texts,
                             std::optional<Failure> failure) {
    SectionPages& section = sections_.at(sectionFolder);
    section.pdf.writing = false;
    // Written again with its texts: a failure leaves the PDF without them, as it was.
    const bool again = section.pdf.written;
    if (!failure) failure = layout_.sectionPdfWritten(sectionFolder, pages, texts);
    // Only a first write decides written. A failed first write also clears started, so a retry
    // starts over; a failed rewrite keeps the PDF counted as written.
    if (!again) section.pdf.written = !failure;
    // Tried again when asked to, not before.
    section.pdf.failed = failure.has_value();
    if (failure && !again) section.pdf.started = false;
    tellOutput(sectionPdfPlace(sectionFolder, section), failure);
    // After a success, laySectionTexts finds the written texts carried, so it writes again only
    // when more texts have come.
    if (!failure) laySectionTexts(sectionFolder, section);
}

// Returns the first folder whose section has this edition, code and name, or null when no such
// section was expected.
const std::filesystem::path* PageTracker::folderOf(const Edition& edition, const Section& section) const {
    for (const auto& [folder, known] : sections_) {
        if (known.edition == edition && known.section.code == section.code && known.section.name == section.name) {
            return &folder;
        }
    }
    return nullptr;
}

// Succeeds only when every asked section has a folder and at least one page, and every page has an
// image made and vouched for. On false, document and parts may hold a partial build. The section
// names are joined into the subject with "、".
bool PageTracker::editionDocument(const Edition& edition, const EditionPages& asked, PdfDocument& document,
                                  std::vector<OutputLayout::EditionPart>& parts) const {
    for (const Section& wanted : asked.sections) {
        const std::filesystem::path* folder = folderOf(edition, wanted);
        if (!folder) return false;
        const SectionPages& section = sections_.at(*folder);
        OutputLayout::EditionPart part{*folder, {}, textsInMemory(section.pages)};
        for (const PageKey& key : section.pages) {
            const auto page = pages_.find(key);
            if (page == pages_.end() || !page->second.assembled || !layout_.vouchesForPageImage(key)) return false;
            part.pages.push_back(key.page);
        }
        if (part.pages.empty()) return false;
        document.sections.push_back(pdfSection(section));
        document.subject += (document.subject.empty() ? "" : "、") + section.name;
        parts.push_back(std::move(part));
    }
    document.title = titleOf(edition);
    document.producer = producer;
    return true;
}

void PageTracker::checkEdition(const Edition& edition) {
    const auto found = editions_.find({edition.publication, edition.date});
    // An edition that was not asked for, or whose PDF is being written, is left alone.
    if (found == editions_.end() || found->second.pdf.writing) return;
    EditionPages& asked = found->second;
    PdfDocument document;
    std::vector<OutputLayout::EditionPart> parts;
    if (asked.pdf.started) {
        if (asked.pdf.written) layEditionTexts(edition, asked);
        return;
    }
    if (!editionDocument(edition, asked, document, parts)) return;
    const std::optional<std::filesystem::path> pdf = layout_.editionPdf(edition);
    asked.pdf.started = true;
    // With no path for the edition, its PDF fails at once, named by publication and date.
    if (!pdf) {
        editionPdfWritten(edition, {}, Failure{Cause::badAddress, edition.publication + "_" + edition.date});
        return;
    }
    if (layout_.vouchesForEditionPdf(edition, parts)) {
        asked.pdf.written = true;
        tellOutput(OutputPlace{OutputKind::editionPdf, {}, {}, edition, *pdf}, std::nullopt, true);
        layEditionTexts(edition, asked);
        return;
    }
    std::vector<MovedAside> moved;
    if (auto failure = layout_.setAside(*pdf, moved)) {
        editionPdfWritten(edition, {}, std::move(failure));
        return;
    }
    tellMoved({}, moved);
    writeEditionPdf(edition, asked, std::move(document), std::move(parts), false);
}

// A folder without a record counts as carrying no text.
void PageTracker::layEditionTexts(const Edition& edition, EditionPages& asked) {
    PdfDocument document;
    std::vector<OutputLayout::EditionPart> parts;
    if (!text_ || !editionDocument(edition, asked, document, parts)) return;
    std::vector<PageKey> keys;
    std::set<PageKey> carried;
    for (const OutputLayout::EditionPart& part : parts) {
        const EditionRecord* record = layout_.recordOf(part.sectionFolder);
        for (const int page : part.pages) keys.push_back(PageKey{part.sectionFolder, page});
        if (!record) continue;
        for (const int page : record->editionPdfTexts) carried.insert(PageKey{part.sectionFolder, page});
    }
    if (textsToLay(keys, carried) == Laying::due) {
        writeEditionPdf(edition, asked, std::move(document), std::move(parts), true);
    }
}

void PageTracker::writeEditionPdf(const Edition& edition, EditionPages& asked, PdfDocument document,
                                  std::vector<OutputLayout::EditionPart> parts, bool again) {
    asked.pdf.writing = true;
    ++jobs_;
    const std::filesystem::path pdf = layout_.editionPdf(edition).value_or(std::filesystem::path{});
    assembler_.writeDocument(
        std::move(document), pdf,
        [this, &handOver = handOver_, edition, parts = std::move(parts)](std::optional<Failure> failure) {
            handOver.post([this, edition, parts, failure = std::move(failure)] {
                --jobs_;
                editionPdfWritten(edition, parts, failure);
            });
        },
        again);
}

void PageTracker::editionPdfWritten(const Edition& edition, std::vector<OutputLayout::EditionPart> parts,
                                    std::optional<Failure> failure) {
    EditionPages& asked = editions_.at({edition.publication, edition.date});
    asked.pdf.writing = false;
    // As for the section PDF: a failed first write clears started, and a failed rewrite leaves the
    // PDF counted as written.
    const bool again = asked.pdf.written;
    if (!failure) failure = layout_.editionPdfWritten(parts);
    if (!again) asked.pdf.written = !failure;
    asked.pdf.failed = failure.has_value();
    if (failure && !again) asked.pdf.started = false;
    const std::optional<std::filesystem::path> pdf = layout_.editionPdf(edition);
    tellOutput(OutputPlace{OutputKind::editionPdf, {}, {}, edition, pdf.value_or(std::filesystem::path{})}, failure);
    if (!failure) layEditionTexts(edition, asked);
}

std::size_t PageTracker::pagesMissing(const Edition& edition, const EditionPages& asked) const {
    std::size_t missing = 0;
    for (const Section& wanted : asked.sections) {
        const std::filesystem::path* folder = folderOf(edition, wanted);
        if (!folder) {
            // A section with no folder yet counts its whole page range, or one page when no range
            // can be read. Example: pages 3 to 6 count as 4.
            const std::optional<PageRange> range = pageRange(wanted);
            missing += range ? static_cast<std::size_t>(range->last - range->first + 1) : 1;
            continue;
        }
        for (const PageKey& key : sections_.at(*folder).pages) {
            const auto page = pages_.find(key);
            // A known section counts each of its pages that is still without an image.
            if (page == pages_.end() || !page->second.assembled) ++missing;
        }
    }
    return missing;
}

void PageTracker::tellEditionsNotMade() {
    for (const auto& [key, asked] : editions_) {
        // Only editions whose PDF was never started, written or failed are told, each with the
        // number of pages it still lacks.
        if (asked.pdf.started || asked.pdf.written || asked.pdf.failed) continue;
        const Edition edition{key.first, key.second};
        const std::optional<std::filesystem::path> pdf = layout_.editionPdf(edition);
        tell_(OutputNotMade{OutputPlace{OutputKind::editionPdf, {}, {}, edition, pdf.value_or(std::filesystem::path{})},
                            pagesMissing(edition, asked)});
    }
}

bool PageTracker::retryFailed() {
    // Returns whether the retry set any background work going, by comparing jobs_. An output found
    // vouched for on disk finishes without a job and does not count.
    const std::size_t before = jobs_;
    for (auto& [key, page] : pages_) {
        if (page.imageFailed) {
            page.imageFailed = false;
            checkPage(key);
        } else if (page.textFailed && page.assembled) {
            page.textFailed = false;
            checkText(key, page);
        }
    }
    for (auto& [folder, section] : sections_) {
        if (!section.pdf.failed) continue;
        section.pdf.failed = false;
        checkSection(folder);
    }
    for (auto& [key, edition] : editions_) {
        if (!edition.pdf.failed) continue;
        edition.pdf.failed = false;
        checkEdition(Edition{key.first, key.second});
    }
    return jobs_ > before;
}

std::vector<PageTracker::UnfinishedPage> PageTracker::unfinishedPages() const {
    std::vector<UnfinishedPage> unfinished;
    for (const auto& [key, page] : pages_) {
        // Each page without an image is returned with its tiles, for a later run to take up.
        if (!page.assembled) unfinished.push_back(UnfinishedPage{key, page.section, page.tiles});
    }
    return unfinished;
}

std::vector<PageTracker::UnfinishedSection> PageTracker::unfinishedSections() const {
    std::vector<UnfinishedSection> unfinished;
    for (const auto& [folder, section] : sections_) {
        if (!section.pdf.written) unfinished.push_back(UnfinishedSection{folder, section.name, section.pages});
    }
    return unfinished;
}

bool PageTracker::restoreAssembled(const PageKey& key, std::string section) {
    // A page kept without image or tiles would be saved again as a page
    // whose every tile is missing.
    if (!layout_.vouchesForPageImage(key)) return false;
    // operator[] adds the page if it is new, with no tiles.
    Page& page = pages_[key];
    page.section = std::move(section);
    page.assembled = true;
    return true;
}

bool PageTracker::anyFailed() const {
    return std::any_of(pages_.begin(), pages_.end(),
                       [](const auto& page) { return page.second.imageFailed || page.second.textFailed; }) ||
           std::any_of(sections_.begin(), sections_.end(), [](const auto& section) { return section.second.pdf.failed; }) ||
           std::any_of(editions_.begin(), editions_.end(), [](const auto& edition) { return edition.second.pdf.failed; });
}

OutputPlan PageTracker::workLeft() const {
    OutputPlan plan;
    const auto left = [&plan](OutputKind kind, const PageKey& key, bool beingMade) {
        // Each planned output is beingMade while its job runs and toMake otherwise.
        plan.add(PlannedOutput{OutputId{kind, key}, {}, beingMade ? PlanState::beingMade : PlanState::toMake, {}, {}, {}});
    };
    // A page still coming: its image being made, or a tile of it not settled.
    const auto coming = [&](const Page& page) {
        if (page.assembled || page.assembling) return true;
        // A page whose image failed is not coming, even if some of its tiles are still unsettled.
        return std::any_of(page.tiles.begin(), page.tiles.end(), [&](TaskId id) {
            const Task* tile = tasks_.find(id);
            return tile && tile->state != TaskState::finished && tile->state != TaskState::failed;
        }) && !page.imageFailed;
    };
    for (const auto& [key, page] : pages_) {
        if (!page.assembled && coming(page)) left(OutputKind::pageImage, key, page.assembling);
        // Text is left while it is being read, or once the image is there and the text is neither
        // done nor failed.
        if (text_ && (page.texting || (page.assembled && !page.textDone && !page.textFailed))) {
            left(OutputKind::pageText, key, page.texting);
        }
    }
    const auto pdfLeft = [&](const PdfState& pdf, const std::vector<PageKey>& keys) {
        if (pdf.writing) return true;
        // A failed PDF waits for retryFailed and is not planned.
        if (pdf.failed) return false;
        const bool allComing = std::all_of(keys.begin(), keys.end(), [&](const PageKey& key) {
            const auto page = pages_.find(key);
            return page != pages_.end() && coming(page->second);
        });
        // Written, it is written again once its pages' texts come.
        if (pdf.written) return text_ && allComing && !std::all_of(keys.begin(), keys.end(), [&](const PageKey& key) {
                                   return textSettled(key);
                               });
        // A PDF not yet written is planned only when every one of its pages is coming and there is
        // at least one page.
        return allComing && !keys.empty();
    };
    // Pages are grouped by publication and date, from every section folder of that edition.
    std::map<std::pair<std::string, std::string>, std::vector<PageKey>> editionPages;
    for (const auto& [folder, section] : sections_) {
        if (pdfLeft(section.pdf, section.pages)) left(OutputKind::sectionPdf, PageKey{folder, 0}, section.pdf.writing);
        auto& pages = editionPages[{section.edition.publication, section.edition.date}];
        pages.insert(pages.end(), section.pages.begin(), section.pages.end());
    }
    for (const auto& [key, edition] : editions_) {
        // An edition with no section folder gets an empty page list, and is then planned only
        // while its PDF is being written.
        if (pdfLeft(edition.pdf, editionPages[key])) left(OutputKind::editionPdf, {}, edition.pdf.writing);
    }
    return plan;
}

bool PageTracker::takeUpPage(const PageKey& key, std::string section) {
    if (!restoreAssembled(key, std::move(section))) return false;
    // Taken up like a freshly made image: its text may be read and its PDFs looked at.
    imageReady(key, pages_.at(key));
    return true;
}

std::optional<std::filesystem::path> PageTracker::pageImageOf(TaskId tile) const {
    const auto key = pageOfTile_.find(keyOf(tile));
    if (key == pageOfTile_.end()) return std::nullopt;
    const auto page = pages_.find(*key->second);
    // Nothing is returned until the tile's page has an image.
    if (page == pages_.end() || !page->second.assembled) return std::nullopt;
    return layout_.pageImage(page->first);
}

}  // namespace pagiro
