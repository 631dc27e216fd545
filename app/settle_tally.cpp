/*
 * Keeps the sets of what is still missing: each failure event adds its page, section or PDF, and
 * the matching success removes it again, while finished and failed files come from the task list.
 */
#include "app/settle_tally.h"

namespace pagiro {
void SettleTally::note(const AppEvent& event) {
    std::visit(Overloaded{
                   [&](const BatchBegan& e) { sectionsNotQueued_.erase({e.section.code, e.section.name}); },
                   [&](const BatchRefused& e) { sectionsNotQueued_.insert({e.section.code, e.section.name}); },
                   [&](const PageNotQueued& e) { pagesNotQueued_.insert(e.page); },
                   [&](const PageQueued& e) {
                       // A page queued again clears both its queuing failure and an earlier
                       // assembly failure, so only its new outcome counts.
                       pagesNotQueued_.erase(e.page);
                       pagesNotAssembled_.erase(e.page);
                   },
                   [&](const PageSettled& e) {
                       // The latest settle report of a page decides whether it counts as not
                       // assembled.
                       if (e.report.imageFailure) {
                           pagesNotAssembled_.insert(e.report.page);
                       } else {
                           pagesNotAssembled_.erase(e.report.page);
                       }
                   },
                   [&](const SectionPdfWritten& e) { pdfsNotWritten_.erase(e.pdf); },
                   [&](const SectionPdfFailed& e) { pdfsNotWritten_.insert(e.pdf); },
                   [](const auto&) {},
               },
               event);
}

// Each count is a set's size, so a page or PDF that failed twice counts once.
SettleCounts SettleTally::counts(const TaskList& tasks) const {
    SettleCounts counts;
    counts.finishedFiles = tasks.count(TaskState::finished);
    counts.failedFiles = tasks.count(TaskState::failed);
    counts.pagesNotQueued = pagesNotQueued_.size();
    counts.sectionsNotQueued = sectionsNotQueued_.size();
    counts.pagesNotAssembled = pagesNotAssembled_.size();
    counts.pdfsNotWritten = pdfsNotWritten_.size();
    return counts;
}

}  // namespace pagiro
