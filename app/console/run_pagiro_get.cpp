/*
 * Runs pagiro-get from its arguments. Help and version are answered first. The archive, search,
 * reindex and check commands work on the save folder alone. Otherwise the function checks the
 * address, the site, the language data and the output folder, builds the settings and hands them
 * to a Run. Run drives an App through a ConsoleUi loop in two waits: first until the section list
 * is in, then, after sections are picked and downloads start, until everything has settled. Its
 * stop requests wake the loop by posting an empty task, so runUntil asks done() again and the run
 * ends with the signal's exit code.
 */
#include "app/console/run_pagiro_get.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

#include "app/console/archive_listing.h"
#include "app/console/archive_search.h"
#include "app/console/command_line.h"
#include "app/console/console_ui.h"
#include "app/console/download_summary.h"
#include "app/console/exit_codes.h"
#include "app/console/resume_scan.h"
#include "app/daily_status.h"
#include "app/help_language.h"
#include "app/messages.h"
#include "base/file_system.h"
#include "base/os.h"
#include "batch/page_plan.h"
#include "text/language_data.h"

namespace pagiro {
namespace {

// The folder is --out decoded from UTF-8, or the current directory, made absolute. It fails, after
// saying why on err, on an error or an empty path. The result is normalised lexically.
std::optional<std::filesystem::path> outputFolderFrom(const CommandLine& command, std::ostream& err) {
    std::error_code error;
    const std::filesystem::path given =
        command.outputFolder ? pathFromUtf8(*command.outputFolder) : std::filesystem::current_path(error);
    // It is made absolute only when current_path did not fail. Otherwise the error is already set
    // and is reported just below.
    std::filesystem::path folder = error ? given : std::filesystem::absolute(given, error);
    if (error || folder.empty()) {
        err << "pagiro-get: 无法使用输出文件夹 " << utf8FromPath(given) << "：" << error.message() << std::endl;
        return std::nullopt;
    }
    // A folder that does not exist yet passes; only an existing non-folder is refused.
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error)) {
        err << "pagiro-get: --out 不是文件夹：" << utf8FromPath(folder) << std::endl;
        return std::nullopt;
    }
    return folder.lexically_normal();
}

std::string pagesText(const Section& section) {
    const std::optional<PageRange> range = pageRange(section);
    // When the section's start and end give no page range, their raw text is shown.
    if (!range) return section.start + "-" + section.end;
    return std::to_string(range->first) + "-" + std::to_string(range->last);
}

void printSections(std::ostream& out, const std::vector<Section>& sections) {
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        // One line per section, tab-separated: 1-based index, code, name, pages.
        out << i + 1 << '\t' << s.code << '\t' << s.name << '\t' << pagesText(s) << std::endl;
    }
}

// The sections the names or codes pick, in the edition's order, each once;
// nothing when one of them names no section (each such one is told on err).
std::optional<std::vector<std::size_t>> pickSections(const std::vector<Section>& sections,
                                                     const std::vector<std::string>& wanted, std::ostream& err) {
    std::vector<bool> picked(sections.size(), false);
    bool allKnown = true;
    for (const std::string& name : wanted) {
        bool known = false;
        for (std::size_t i = 0; i < sections.size(); ++i) {
            // A wanted word may match several sections by name or code, and picks all of them. A
            // repeated word picks a section only once, since picked holds flags. Every word is
            // checked before failing, so all unknown ones are reported.
            if (sections[i].name == name || sections[i].code == name) picked[i] = known = true;
        }
        if (!known) {
            err << "pagiro-get: 没有这个版面：" << name << "（--list 列出全部版面）" << std::endl;
            allKnown = false;
        }
    }
    if (!allKnown) return std::nullopt;
    // Indexes come out ascending, which is the edition's order.
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (picked[i]) indexes.push_back(i);
    }
    return indexes;
}

class Run {
public:
    // Members are built in declaration order. ui_ comes before stopRequests_, whose wake posts to
    // it, and before app_, which is built on it.
    Run(const CommandLine& command, AppSettings settings, ConsoleUi::Options view, std::ostream& out,
        std::ostream& err)
        : command_(command),
          out_(out),
          err_(err),
          ui_(out, err, std::move(view)),
          stopRequests_([this] { ui_.post([] {}); }),
          app_(std::make_unique<App>(ui_, std::move(settings))) {}

    // The progress line comes off first. The App is then destroyed while the ui is still open, and
    // the ui is closed last. After that, stopRequests_ is destroyed before ui_.
    ~Run() {
        ui_.endProgress();
        app_.reset();
        ui_.close();
    }

    int operator()() {
        // Before the first request: a folder that cannot be written to, or
        // that another run is filling, is said once, and nothing is fetched.
        if (!command_.list) {
            // Only when not --list: listing sections writes nothing to the save folder.
            if (const std::optional<Failure> refused = app_->lockSaveFolder()) {
                err_ << "pagiro-get: "
                     << (refused->cause == Cause::fileBusy ? "保存位置正被另一个 Pagiro 使用"
                                                           : "无法写入保存位置（" + describe(*refused) + "）")
                     << "：" << utf8FromPath(app_->settings().outputFolder) << std::endl;
                return exit_code::saveFolder;
            }
            // What earlier runs left unmade is made alongside, from what is on disk.
            app_->takeUpUnfinished();
        }
        app_->fetchList(command_.viewerAddress);
        // Waits until the listing is over, or a stop is asked for.
        ui_.runUntil([this] { return stopped() || !app_->listing(); });
        if (stopped()) return interrupted();
        const std::vector<Section>& sections = app_->sections();
        // An empty list means the site or its edition could not be had. The ui's listing failure
        // is named, or a generic message if it has none.
        if (sections.empty()) {
            err_ << "pagiro-get: " << ui_.listingFailure().value_or(std::string(message::fetchFailed)) << "（"
                 << command_.viewerAddress << "）" << std::endl;
            return exit_code::siteUnreachable;
        }
        if (command_.list) {
            printSections(out_, sections);
            return exit_code::complete;
        }

        std::vector<std::size_t> picked;
        if (command_.all) {
            for (std::size_t i = 0; i < sections.size(); ++i) picked.push_back(i);
        } else if (const auto named = pickSections(sections, command_.sections, err_)) {
            picked = *named;
        } else {
            return exit_code::usage;
        }
        std::vector<Section> asked;
        for (const std::size_t i : picked) asked.push_back(sections[i]);
        // One run of the edition: what it asks for is in the ledger from
        // now on, and nothing moves or is fetched before the loop runs.
        app_->downloadSections(picked);
        const RunLedger& ledger = app_->ledger();
        // Whether the edition's PDF is wanted is read from the last run in the ledger.
        const bool editionPdf = !ledger.runs().empty() && ledger.runs().back().editionPdf;
        FoundOnDisk found;
        // With no edition known, nothing is scanned and found stays empty.
        if (ui_.edition()) found = scanSaveFolder(app_->settings().outputFolder, *ui_.edition(), asked, editionPdf);
        ui_.startDownloads(app_->tasks(), ledger, ledger.filesAsked(), ledger.pagesAsked(), std::move(found));
        ui_.expectSettling();
        // The second wait: until every batch has run and settled, or a stop.
        ui_.runUntil([this] { return stopped() || finished(); });
        if (stopped()) return interrupted();

        ui_.endProgress();
        const DownloadSummary summary = ui_.record().summarize(app_->tasks());
        printSummary(out_, summary, command_.quiet);
        // A whole edition's run is what a daily timer runs: kept as the last
        // run that --archive and the window say; failing to keep it costs
        // only that line.
        if (command_.all) {
            writeLastDailyRun(lastDailyRunFile(std::getenv("XDG_STATE_HOME"), std::getenv("HOME")),
                              {localTimeNow(), summary.complete(), app_->ledger().pagesAsked(), summary.failed(), {}});
        }
        // A full disk outranks a plain incomplete run: it gives the save-folder code.
        if (summary.complete()) return exit_code::complete;
        return summary.diskFull ? exit_code::saveFolder : exit_code::incomplete;
    }

private:
    bool stopped() const { return stopRequests_.received() != 0; }

    // Every batch has run and everything it queued has settled, pages and
    // PDFs included.
    bool finished() const { return ui_.settled() && app_->idle(); }

    // The App goes before the message so that transfers stop first. The code is 128 plus the
    // signal, e.g. 130 for SIGINT.
    int interrupted() {
        ui_.endProgress();
        // Transfers stop at once; their ".tmp" files stay for the next run.
        app_.reset();
        err_ << "已中断：下次运行会继续" << std::endl;
        return exit_code::forSignal(stopRequests_.received());
    }

    const CommandLine& command_;
    std::ostream& out_;
    std::ostream& err_;
    ConsoleUi ui_;
    StopRequests stopRequests_;
    std::unique_ptr<App> app_;
};

}  // namespace

int runPagiroGet(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const Overrides& overrides) {
    const CommandLineReading reading = readCommandLine(args);
    if (!reading.error.empty()) {
        // A parse error prints the reason and the short usage, then exits with the usage code.
        err << "pagiro-get: " << reading.error << "\n" << shortUsage() << std::flush;
        return exit_code::usage;
    }
    const CommandLine& command = reading.command;
    if (command.help) {
        out << usage(PAGIRO_SITE_ORIGIN, chineseLocale()) << std::flush;
        return exit_code::complete;
    }
    if (command.version) {
        out << "pagiro-get " << PAGIRO_VERSION << std::endl;
        return exit_code::complete;
    }

    // These commands need no address. Reindex and check run first; their code is returned when it
    // is not complete, or when neither --archive nor --search was asked. --archive comes before
    // --search when both are given.
    if (command.archive || command.search || command.reindex || command.check) {
        const std::optional<std::filesystem::path> folder = outputFolderFrom(command, err);
        if (!folder) return exit_code::saveFolder;
        if (command.reindex || command.check) {
            const int kept = keepArchiveIndex(*folder, command.reindex, command.check, out, err);
            if (kept != exit_code::complete || (!command.archive && !command.search)) return kept;
        }
        if (command.archive) {
            const std::string daily = installedDailyStatus(std::getenv("XDG_CONFIG_HOME"), std::getenv("XDG_STATE_HOME"),
                                                           std::getenv("HOME"), localTimeNow());
            if (!daily.empty()) out << "每天自动下载：" << daily << "\n";
            return listSavedArchive(*folder, out, err);
        }
        return searchSavedArchive(*folder, *command.search, command.offset, command.limit, out, err);
    }

    // The address is parsed even when --site is given, because it must be an http or https address
    // either way.
    const std::optional<Origin> addressSite = parseOrigin(command.viewerAddress);
    if (!addressSite) {
        err << "pagiro-get: 不是网址（须以 http:// 或 https:// 开头）：" << command.viewerAddress << std::endl;
        return exit_code::usage;
    }
    std::optional<Origin> site = addressSite;
    if (command.site) {
        site = parseOrigin(*command.site);
        if (!site) {
            err << "pagiro-get: 站点不是 http 或 https 网址：" << *command.site << std::endl;
            return exit_code::usage;
        }
        // Compared after parsing: the address must be on the site itself, not
        // merely mention it.
        if (!isOnOrigin(*site, command.viewerAddress)) {
            err << "pagiro-get: 网址不在站点 " << site->text() << " 上：" << command.viewerAddress << std::endl;
            return exit_code::usage;
        }
    } else if (!command.quiet) {
        err << "pagiro-get: 站点 " << site->text() << "（取自网址；--site 可指定）" << std::endl;
    }
    // Said before anything is fetched rather than as a failure on every page:
    // a cron job's mail then names the one package to install.
    if (!command.list && !command.noText) {
        // Skipped for --list and --no-text. Missing horizontal language data ends the run as
        // incomplete before any folder is touched.
        if (const LanguageData data = findLanguageData(); !data.horizontal) {
            err << "pagiro-get: " << missingLanguageDataNotice(data) << "；或加 --no-text 只下载不识别。" << std::endl;
            return exit_code::incomplete;
        }
    }
    const std::optional<std::filesystem::path> folder = outputFolderFrom(command, err);
    if (!folder) return exit_code::saveFolder;

    AppSettings settings;
    settings.site = *site;
    settings.outputFolder = *folder;
    settings.editionPdf = !command.noEditionPdf;
    settings.recogniseText = !command.noText;
    // The adjustSettings hook runs after the command line's settings, so it can change any of
    // them.
    if (overrides.adjustSettings) overrides.adjustSettings(settings);

    ConsoleUi::Options view;
    view.quiet = command.quiet;
    view.errIsTerminal = overrides.errIsTerminal;
    view.saveFolder = settings.outputFolder;
    // The terminal's width is asked at every redraw; when it cannot be told, 80 is used.
    view.columns = [] { return terminalColumns(StandardStream::error).value_or(80); };
    Run run(command, std::move(settings), std::move(view), out, err);
    return run();
}

}  // namespace pagiro
