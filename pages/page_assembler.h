#pragma once
// Runs page stitching and PDF writing on one worker thread, one job at a
// time, so the view never waits for them. Each job's result goes to its
// callback on the worker thread (the caller hands it to its own thread).
// Destroying the assembler drops the waiting jobs, stops the running one at
// its next tile, page or write (it leaves no file behind), and joins.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/failure.h"
#include "pages/page_image.h"
#include "pages/pdf_document.h"

namespace pagiro {

class PageAssembler {
public:
    using Done = std::function<void(std::optional<Failure>)>;
    using PageDone = std::function<void(PageOutcome)>;

    PageAssembler();
    ~PageAssembler();
    PageAssembler(const PageAssembler&) = delete;
    PageAssembler& operator=(const PageAssembler&) = delete;

    void assemble(TileGrid grid, std::filesystem::path out, PageDone done);
    // A PDF of page images: a section's, or the whole paper's; replace: one
    // of ours written again over itself (see writePdf).
    void writeDocument(PdfDocument document, std::filesystem::path out, Done done, bool replace = false);

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace pagiro
