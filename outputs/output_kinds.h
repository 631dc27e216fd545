#pragma once
// Each output kind as data: what one of it covers (a page, a section, the
// edition), what it is made from, where the layout puts it, which line of
// the edition record vouches for it, who makes it, and the words the views
// use for it. The ledger, the counts, the plan and the messages go through
// this table; a new kind is an entry here and a writer.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "batch/edition_record.h"
#include "batch/output_kind.h"
#include "batch/output_layout.h"

namespace pagiro {

struct OutputDescriptor {
    OutputKind kind;
    OutputScope scope;
    // What one of it is made from; it is made once these are vouched.
    std::vector<OutputKind> madeFrom;
    // An extra: nothing waits for it, and it is counted on its own, not
    // among the files ("文字 12/40").
    bool extra = false;
    std::string_view recordLine;  // the key of its line in the edition record
    std::string_view maker;       // what makes it, and that maker's version
    std::string_view makerVersion;
    // Words for the views: a count of them reads "3 页文字", "2 个 PDF";
    // its name in a line ("要闻 第 1 页：文字 -> ..."); a count of those
    // that failed ("2 页无法识别文字"); a page's failure
    // ("页面不完整：要闻 第 1 页（无法拼接：...）").
    std::string_view countWord;
    std::string_view unitWord;
    std::string_view shownName;
    std::string_view failedCount;
    std::string_view pageFailedHead;
    std::string_view pageFailedCause;

    // Where it goes: a page's by its key, a section's by its folder (page 0),
    // the edition's by the edition (nothing when it has no plain name).
    std::filesystem::path pathIn(const OutputLayout& layout, const PageKey& key, const Edition& edition) const;
    // Whether a section's record vouches for it (for a page kind: page; for
    // the PDFs: made from exactly pages), not looking at the disk.
    bool recordVouches(const EditionRecord& record, int page, const std::vector<int>& pages) const;
};

std::span<const OutputDescriptor> outputDescriptors();
const OutputDescriptor& describeKind(OutputKind kind);

// A set of kinds, as the settings ask for them.
class OutputSet {
public:
    OutputSet() = default;
    OutputSet(std::initializer_list<OutputKind> kinds) {
        for (const OutputKind kind : kinds) add(kind);
    }
    void add(OutputKind kind) { bits_ |= 1u << static_cast<unsigned>(kind); }
    void remove(OutputKind kind) { bits_ &= ~(1u << static_cast<unsigned>(kind)); }
    bool has(OutputKind kind) const { return (bits_ >> static_cast<unsigned>(kind)) & 1u; }
    bool operator==(const OutputSet&) const = default;

private:
    unsigned bits_ = 0;
};

// What the settings ask of a run: page images and section PDFs when pages
// are assembled; their texts (and words) when text is recognised; the whole
// paper's PDF when the whole edition is asked for with it.
OutputSet outputsAsked(bool assemble, bool texts, bool editionPdf);

}  // namespace pagiro
