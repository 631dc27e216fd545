#pragma once
// The one account of everything asked for and what became of it: the
// sections of each edition run, their pages and tiles, and every output of
// the list (page images, section PDFs, the whole paper's PDF) with its state.
// Kept from the events as they pass; the window's status texts, pagiro-get's
// progress line and its summary all read it. Asking again for the same page,
// section or output replaces what was known of it.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "app/app_events.h"
#include "outputs/output_kinds.h"
#include "downloads/task_list.h"

namespace pagiro {

class RunLedger {
public:
    enum class State { pending, saved, found, failed, notMade };
    struct Output {
        OutputPlace place;
        State state = State::pending;
        std::optional<Failure> failure;
        std::size_t pagesMissing = 0;
        // Written by this run, or found on disk vouched for.
        bool made() const { return state == State::saved || state == State::found; }
    };
    struct Page {
        int number = 0;
        bool told = false;  // queued, or said why not
        PageKey key;
        std::vector<TaskId> tiles;
        std::optional<Failure> notQueued;
        bool settled = false;
        std::size_t failedTiles = 0;
    };
    struct Section {
        Edition edition;
        pagiro::Section section;
        std::optional<Failure> refused;
        bool validRange = false;
        std::vector<Page> pages;  // every page of its range, in order
        std::filesystem::path folder;  // once a page of it was told
        OutputSet asked;               // the kinds its run asked for
    };
    struct Run {
        Edition edition;
        std::vector<std::size_t> sections;  // into sections()
        bool editionPdf = false;
    };
    // Of one kind of extra (the texts): asked, made or found, failed.
    struct ExtraCount {
        std::size_t asked = 0;
        std::size_t done = 0;
        std::size_t failed = 0;
    };
    struct Progress {
        std::size_t filesDone = 0;
        std::size_t filesFailed = 0;
        std::size_t pagesDone = 0;
        ExtraCount texts;
    };

    // tasks: the list the pages are queued into (a tile finished when it is
    // queued was on disk before). asked: the kinds a section is asked for
    // when no run said (a batch brought back by a restart).
    explicit RunLedger(const TaskList& tasks, OutputSet asked = outputsAsked(true, false, false))
        : tasks_(tasks), askedByDefault_(asked) {}
    void askByDefault(OutputSet asked) { askedByDefault_ = asked; }

    void note(const AppEvent& event);

    // What is missing of everything asked for; of one edition's runs.
    SettleCounts counts() const;
    SettleCounts countsOf(const Edition& edition) const;
    // For a line that moves while files arrive.
    Progress progress() const;
    // Every file asked for: 42 tiles for every page of each section's page
    // range (queued or not), and each output its run asked for that is a
    // file rather than an extra (an image a page, a PDF a section, the whole
    // paper's PDF); and the pages.
    std::size_t filesAsked() const;
    std::size_t pagesAsked() const;
    // What one section asks for.
    static std::size_t filesOf(const Section& section);

    const std::vector<Section>& sections() const { return sections_; }
    const std::vector<Run>& runs() const { return runs_; }
    // The output told at path; nothing when none was.
    const Output* output(const std::filesystem::path& path) const;
    // The whole paper's PDF of an edition, once it was told of.
    const Output* editionPdf(const Edition& edition) const;
    bool tileFound(TaskId tile) const { return tilesFound_.contains(static_cast<std::uint64_t>(tile)); }

private:
    using SectionKey = std::tuple<std::string, std::string, std::string, std::string>;  // publication, date, code, name
    Page* pageOf(const PageKey& key);
    void noteOutput(const OutputPlace& place, State state, std::optional<Failure> failure, std::size_t missing);
    // Counts of the sections for which keep says yes, and of the outputs of edition (every one when nullptr).
    template <class Keep>
    SettleCounts countWhere(Keep&& keep, const Edition* edition) const;

    // Whether the output was asked for by the run of its section (or edition).
    bool asked(const OutputPlace& place) const;

    const TaskList& tasks_;
    OutputSet askedByDefault_;
    std::vector<Section> sections_;
    std::map<SectionKey, std::size_t> sectionIndex_;
    std::optional<std::size_t> current_;  // the section whose batch runs
    std::vector<Run> runs_;
    std::map<std::filesystem::path, Output> outputs_;  // by path
    std::set<PageKey> looseNotQueued_;  // pages not queued outside a batch (a restart's)
    std::unordered_set<std::uint64_t> tilesFound_;
};

}  // namespace pagiro
