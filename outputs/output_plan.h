#pragma once
// The one plan of what to make for an edition: from its sections' records,
// what is on disk and what the settings ask for, every output asked for is
// vouched, to make (after what), being made, or cannot be made (and why).
// The run, the ledger's counts, the views' counts, the quit question, the
// archive's "complete" and the daily run read it, so each fact is worked out
// here once.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "batch/edition_record.h"
#include "batch/output_layout.h"
#include "catalogue/section.h"
#include "outputs/output_kinds.h"

namespace pagiro {

enum class PlanState { vouched, toMake, beingMade, cannot };

// One output: a page's (its key), a section's (its folder, page 0) or the
// edition's (an empty key).
struct OutputId {
    OutputKind kind = OutputKind::pageImage;
    PageKey key;

    auto operator<=>(const OutputId&) const = default;
};

struct PlannedOutput {
    OutputId id;
    std::string section;  // its section's name; empty for the edition's
    PlanState state = PlanState::toMake;
    std::vector<OutputKind> after;  // to make: the kinds it waits for that are not vouched yet
    std::optional<Failure> why;     // cannot: the cause
    // A vouched PDF, texts asked for: the pages whose texts it does not
    // carry yet (read or to read); it is written again with them.
    std::vector<int> textsToLay;
};

// A section as the run knows it: the pages asked for, in order, and its
// record (nothing when none is claimed or readable yet).
struct SectionAsked {
    std::filesystem::path folder;
    std::string name;
    std::vector<int> pages;
    std::optional<EditionRecord> record;
};

// What the run knows beyond the records: outputs being made, and those whose
// last try failed.
struct OutputsUnderway {
    std::map<OutputId, bool> beingMade;
    std::map<OutputId, Failure> failed;
};

// Whether a file is there; the disk by default.
using IsOnDisk = std::function<bool(const std::filesystem::path&)>;
bool isOnDisk(const std::filesystem::path& path);

class OutputPlan {
public:
    const std::vector<PlannedOutput>& outputs() const { return outputs_; }
    void add(PlannedOutput output) { outputs_.push_back(std::move(output)); }

    std::size_t count(OutputKind kind) const;
    std::size_t count(OutputKind kind, PlanState state) const;
    // Every output asked for is vouched, each PDF with every vouched text laid.
    bool complete() const;
    // Work left: outputs to make or being made, and vouched PDFs with texts to lay.
    bool workLeft() const;
    // "3 页文字，2 个 PDF": the work left, kind by kind; empty when none is.
    std::string workLeftText() const;

private:
    std::vector<PlannedOutput> outputs_;
};

OutputPlan planEdition(const OutputLayout& layout, const Edition& edition, const std::vector<SectionAsked>& sections,
                       OutputSet asked, const OutputsUnderway& underway = {}, const IsOnDisk& onDisk = isOnDisk);

}  // namespace pagiro
