/*
 * Builds the Chinese status texts for the events App tells, from their counts, names and failures.
 * The texts for outputs take their words from each output kind's descriptor, so every kind carries
 * its own wording. allSettled gathers each non-zero count into one bracketed list after the
 * all-done text.
 */
#include "app/messages.h"

#include <vector>

#include "base/file_system.h"
#include "outputs/output_kinds.h"
#include "web/origin.h"

namespace pagiro::message {

std::string addressRefused(const AddressRefused& refused, const std::string& site) {
    // An address that does not parse at all is told as a bad address. One that parses but is off
    // the site names the site.
    if (!parseOrigin(refused.address)) return describe(Failure{Cause::badAddress, refused.address});
    return "网址不在站点 " + site + " 上：" + refused.address;
}

std::string pageProblem(const PageReport& report) {
    // Only failed tiles count as a problem here; in every other case the result is the empty
    // string.
    if (report.failedTiles > 0) return std::to_string(report.failedTiles) + " 个文件下载失败";
    return {};
}

std::string pageIncomplete(const PageReport& report) {
    return "页面不完整：" + report.section + " 第 " + std::to_string(report.page.page) + " 页（" + pageProblem(report) +
           "）";
}

std::string movedAside(const FolderMovedAside& moved) {
    return "另一期的文件已移到一边：" + utf8FromPath(moved.moved.from) + " -> " + utf8FromPath(moved.moved.to);
}

std::string_view outputName(OutputKind kind) { return describeKind(kind).shownName; }

std::string outputFailed(const OutputFailed& failed) {
    const OutputPlace& output = failed.output;
    const OutputDescriptor& kind = describeKind(output.kind);
    const std::string why = describe(failed.failure);
    // The output's scope picks the form: a page names its section and page number, a section names
    // its PDF, and the edition names its file.
    switch (kind.scope) {
        case OutputScope::page:
            return std::string(kind.pageFailedHead) + "：" + output.section + " 第 " +
                   std::to_string(output.page.page) + " 页（" + std::string(kind.pageFailedCause) + why + "）";
        case OutputScope::section: return "无法生成 " + output.section + ".pdf：" + why;
        case OutputScope::edition: return "无法生成整期 PDF " + utf8FromPath(output.path.filename()) + "：" + why;
    }
    // Reached only for a scope outside the three handled above; the text is then just the failure.
    return why;
}

std::string outputNotMade(const OutputNotMade& notMade) {
    return std::string(outputName(notMade.output.kind)) + " 未生成：" + std::to_string(notMade.pagesMissing) +
           " 页缺失";
}

std::string batchesHeld(const BatchesHeld& held) {
    // Example: held 2 and otherSite 1 gives the waiting text followed by the other-site text in
    // brackets. held 0 gives the other-site text alone.
    const std::string otherSite = std::to_string(held.otherSite) + " 个版面属于另一个站点，没有恢复";
    if (held.held == 0) return otherSite;
    std::string text = "还有 " + std::to_string(held.held) + " 个版面等待加入下载，点“全部开始”继续";
    return held.otherSite == 0 ? text : text + "（" + otherSite + "）";
}

std::string tileDamaged(const TileDamaged& damaged) {
    return std::string(damaged.fetchAgain ? "文件损坏，重新下载：" : "文件损坏：") + damaged.section + " 第 " +
           std::to_string(damaged.page.page) + " 页 " + damaged.tile + "（" + describe(damaged.failure) + "）";
}

std::string unfinishedTakenUp(const UnfinishedTakenUp& taken) { return "继续：" + taken.work; }

std::string sessionNotRestored(const SessionNotRestored& left) {
    // A different save folder is told instead of the page count.
    if (!left.otherFolder.empty()) return "上次的任务列表属于另一个保存位置（" + left.otherFolder + "），没有恢复";
    return "上次的 " + std::to_string(left.pages) + " 页属于另一期、另一个站点或不在保存位置内，没有恢复";
}

std::string allSettled(const SettleCounts& counts) {
    std::vector<std::string> missing;
    const auto add = [&](std::size_t count, std::string_view words) {
        // A zero count adds nothing, so the bracket lists only what is missing.
        if (count > 0) missing.push_back(std::to_string(count) + std::string(words));
    };
    add(counts.failedFiles, " 个文件下载失败");
    add(counts.sectionsNotQueued, " 个版面没有加入下载");
    add(counts.pagesNotQueued, " 页没有加入下载");
    // One failed count is added for each output kind, in the descriptors' order, each with its own
    // words.
    for (const OutputDescriptor& kind : outputDescriptors()) {
        add(counts.failed(kind.kind), kind.failedCount);
    }
    if (counts.notMade(OutputKind::editionPdf) > 0) {
        missing.push_back("整期 PDF 未生成：" + std::to_string(counts.pagesMissing) + " 页缺失");
    }
    std::string text(allDone);
    if (missing.empty()) return text;
    text += "（";
    // The parts are joined with a full-width comma inside full-width brackets.
    for (std::size_t i = 0; i < missing.size(); ++i) text += (i > 0 ? "，" : "") + missing[i];
    return text + "）";
}

}  // namespace pagiro::message
