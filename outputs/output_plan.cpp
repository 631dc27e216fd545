/*
 * Builds the one OutputPlan for an edition. planEdition runs a Planner over each asked section: it
 * adds one entry per asked page-scope kind per page, then the section PDF, then the edition PDF
 * when that is asked. An output is vouched only when its section's record vouches for it and
 * onDisk finds its file. Otherwise underway makes it beingMade or cannot, and any other output is
 * toMake, listing the input kinds not vouched yet. allImages runs through every planSection call,
 * so the edition PDF knows whether every section's page images are vouched.
 */
#include "outputs/output_plan.h"

#include <algorithm>
#include <system_error>

namespace pagiro {
namespace {

// The pages of a PDF, made from pdfPages and carrying carried, whose texts
// it does not carry yet (read or still to read).
std::vector<int> textsNotLaid(const std::vector<int>& pdfPages, const std::set<int>& carried) {
    std::vector<int> due;
    // Keeps pdfPages' order and any repeats, e.g. pages {1,2,3} with carried {2} give {1,3}.
    for (const int page : pdfPages) {
        if (!carried.contains(page)) due.push_back(page);
    }
    return due;
}

class Planner {
public:
    Planner(const OutputLayout& layout, const Edition& edition, OutputSet asked, const OutputsUnderway& underway,
            const IsOnDisk& onDisk)
        : layout_(layout), edition_(edition), asked_(asked), underway_(underway), onDisk_(onDisk) {}

    // Where it stands unless it is vouched: being made, failed, or waiting for inputs.
    PlannedOutput notVouched(OutputId id, std::string section, std::vector<OutputKind> after) const {
        // beingMade is checked first, so an id that is in both maps counts as beingMade; only a
        // toMake entry keeps its after list.
        PlannedOutput output{std::move(id), std::move(section), PlanState::toMake, {}, {}, {}};
        if (underway_.beingMade.contains(output.id)) {
            output.state = PlanState::beingMade;
        } else if (const auto failed = underway_.failed.find(output.id); failed != underway_.failed.end()) {
            output.state = PlanState::cannot;
            output.why = failed->second;
        } else {
            output.after = std::move(after);
        }
        return output;
    }

    bool vouched(const OutputDescriptor& kind, const SectionAsked& section, int page,
                 const std::vector<int>& pages) const {
        // Without a record nothing is vouched, even with the file on disk; an empty path is not
        // vouched either.
        if (!section.record || !kind.recordVouches(*section.record, page, pages)) return false;
        const std::filesystem::path path = kind.pathIn(layout_, PageKey{section.folder, page}, edition_);
        return !path.empty() && onDisk_(path);
    }

    void planSection(const SectionAsked& section, OutputPlan& plan, bool& allImages) const {
        // A section with no pages never has all its images, so its PDF waits for pageImage and
        // allImages turns false.
        bool sectionImages = !section.pages.empty();
        for (const int page : section.pages) {
            const PageKey key{section.folder, page};
            // Worked out even when pageImage is not asked, because the section and edition PDFs
            // depend on it.
            bool image = vouched(describeKind(OutputKind::pageImage), section, page, {});
            sectionImages = sectionImages && image;
            for (const OutputDescriptor& kind : outputDescriptors()) {
                if (kind.scope != OutputScope::page || !asked_.has(kind.kind)) continue;
                const OutputId id{kind.kind, key};
                if (vouched(kind, section, page, {})) {
                    plan.add(PlannedOutput{id, section.name, PlanState::vouched, {}, {}, {}});
                    continue;
                }
                std::vector<OutputKind> after;
                // Each input kind not vouched for this page is listed, whether or not that kind
                // was asked.
                for (const OutputKind input : kind.madeFrom) {
                    if (!vouched(describeKind(input), section, page, {})) after.push_back(input);
                }
                plan.add(notVouched(id, section.name, std::move(after)));
            }
        }
        // An AND across sections: one section without all its images vouched makes allImages false
        // for the edition PDF.
        allImages = allImages && sectionImages;
        if (!asked_.has(OutputKind::sectionPdf)) return;
        // The section PDF is keyed by its folder with page 0, and its record is checked against
        // all of the section's pages.
        const OutputId id{OutputKind::sectionPdf, PageKey{section.folder, 0}};
        if (vouched(describeKind(OutputKind::sectionPdf), section, 0, section.pages)) {
            PlannedOutput pdf{id, section.name, PlanState::vouched, {}, {}, {}};
            if (asked_.has(OutputKind::pageText)) {
                // section.record is set here, since vouched returns true only when a record
                // exists.
                pdf.textsToLay = textsNotLaid(section.pages, section.record->sectionPdfTexts);
                // With texts still to lay, the PDF shows as beingMade only while it is underway;
                // otherwise it stays vouched with textsToLay set, which workLeft still counts.
                if (!pdf.textsToLay.empty() && underway_.beingMade.contains(id)) pdf.state = PlanState::beingMade;
            }
            plan.add(std::move(pdf));
            return;
        }
        std::vector<OutputKind> after;
        // The PDF waits only on page images; its other inputs are not listed.
        if (!sectionImages) after.push_back(OutputKind::pageImage);
        plan.add(notVouched(id, section.name, std::move(after)));
    }

    void planEditionPdf(const std::vector<SectionAsked>& sections, bool allImages, OutputPlan& plan) const {
        const OutputId id{OutputKind::editionPdf, {}};
        const std::optional<std::filesystem::path> path = layout_.editionPdf(edition_);
        // With no path, the edition PDF cannot be made, whatever underway says, and the failure
        // names the publication and date.
        if (!path) {
            plan.add(PlannedOutput{id, {}, PlanState::cannot, {}, Failure{Cause::badAddress,
                                   edition_.publication + "_" + edition_.date}, {}});
            return;
        }
        // With no sections, the edition PDF is never vouched.
        bool vouchedAll = !sections.empty();
        std::vector<int> due;
        for (const SectionAsked& section : sections) {
            // The first section whose record does not vouch stops the loop; the pages gathered so
            // far go unused.
            if (!section.record || !describeKind(OutputKind::editionPdf).recordVouches(*section.record, 0, section.pages)) {
                vouchedAll = false;
                break;
            }
            if (asked_.has(OutputKind::pageText)) {
                for (const int page : textsNotLaid(section.pages, section.record->editionPdfTexts)) {
                    due.push_back(page);
                }
            }
        }
        // The disk is asked only once every record vouches.
        if (vouchedAll && onDisk_(*path)) {
            PlannedOutput pdf{id, {}, PlanState::vouched, {}, {}, std::move(due)};
            if (!pdf.textsToLay.empty() && underway_.beingMade.contains(id)) pdf.state = PlanState::beingMade;
            plan.add(std::move(pdf));
            return;
        }
        std::vector<OutputKind> after;
        // With no sections, allImages keeps its starting true, so the PDF waits on nothing.
        if (!allImages) after.push_back(OutputKind::pageImage);
        plan.add(notVouched(id, {}, std::move(after)));
    }

private:
    const OutputLayout& layout_;
    const Edition& edition_;
    const OutputSet asked_;
    const OutputsUnderway& underway_;
    const IsOnDisk& onDisk_;
};

}  // namespace

bool isOnDisk(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link to a file is not counted; on an error the
    // type is not regular, giving false.
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}

std::size_t OutputPlan::count(OutputKind kind) const {
    return static_cast<std::size_t>(std::count_if(outputs_.begin(), outputs_.end(),
                                                  [&](const PlannedOutput& output) { return output.id.kind == kind; }));
}

std::size_t OutputPlan::count(OutputKind kind, PlanState state) const {
    return static_cast<std::size_t>(std::count_if(outputs_.begin(), outputs_.end(), [&](const PlannedOutput& output) {
        return output.id.kind == kind && output.state == state;
    }));
}

// An empty plan is complete; an entry that cannot be made makes it incomplete without counting as
// work left.
bool OutputPlan::complete() const {
    return std::all_of(outputs_.begin(), outputs_.end(), [](const PlannedOutput& output) {
        return output.state == PlanState::vouched && output.textsToLay.empty();
    });
}

bool OutputPlan::workLeft() const {
    return std::any_of(outputs_.begin(), outputs_.end(), [](const PlannedOutput& output) {
        return output.state == PlanState::toMake || output.state == PlanState::beingMade ||
               !output.textsToLay.empty();
    });
}

std::string OutputPlan::workLeftText() const {
    std::string text;
    // The PDFs of both kinds read as one count: "2 个 PDF".
    std::size_t pdfs = 0;
    // A kind with nothing left says nothing, and later parts are joined with "，".
    const auto say = [&text](std::size_t count, const OutputDescriptor& kind) {
        if (count == 0) return;
        if (!text.empty()) text += "，";
        text += std::to_string(count) + " " + std::string(kind.countWord) + std::string(kind.unitWord);
    };
    for (const OutputDescriptor& kind : outputDescriptors()) {
        std::size_t left = 0;
        for (const PlannedOutput& output : outputs_) {
            if (output.id.kind != kind.kind) continue;
            if (output.state == PlanState::toMake || output.state == PlanState::beingMade ||
                !output.textsToLay.empty()) {
                ++left;
            }
        }
        // Section and edition PDFs are summed, e.g. one of each left gives 2, said once after the
        // other kinds with the section PDF's words.
        if (kind.kind == OutputKind::sectionPdf || kind.kind == OutputKind::editionPdf) {
            pdfs += left;
        } else {
            say(left, kind);
        }
    }
    say(pdfs, describeKind(OutputKind::sectionPdf));
    return text;
}

OutputPlan planEdition(const OutputLayout& layout, const Edition& edition, const std::vector<SectionAsked>& sections,
                       OutputSet asked, const OutputsUnderway& underway, const IsOnDisk& onDisk) {
    const Planner planner(layout, edition, asked, underway, onDisk);
    OutputPlan plan;
    bool allImages = true;
    // Every section is planned before the edition PDF, so allImages is final when planEditionPdf
    // reads it.
    for (const SectionAsked& section : sections) planner.planSection(section, plan, allImages);
    if (asked.has(OutputKind::editionPdf)) planner.planEditionPdf(sections, allImages, plan);
    return plan;
}

}  // namespace pagiro
