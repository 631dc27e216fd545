#pragma once
// What is missing of everything asked for, kept from the events as they pass:
// pages that could not be queued, sections that gave no pages, page images
// and PDFs that could not be written. Each entry goes again once the same
// page, section or PDF succeeds later. Failed files are counted from the
// tasks themselves.

#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "app/app_events.h"
#include "downloads/task_list.h"

namespace pagiro {

class SettleTally {
public:
    void note(const AppEvent& event);
    SettleCounts counts(const TaskList& tasks) const;

private:
    std::set<PageKey> pagesNotQueued_;
    std::set<std::pair<std::string, std::string>> sectionsNotQueued_;  // (code, name)
    std::set<PageKey> pagesNotAssembled_;
    std::set<std::filesystem::path> pdfsNotWritten_;
};

}  // namespace pagiro
