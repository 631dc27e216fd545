#include "app/messages.h"

#include <vector>

#include "base/file_system.h"
#include "web/origin.h"

namespace pagiro::message {

std::string addressRefused(const AddressRefused& refused, const std::string& site) {
    if (!parseOrigin(refused.address)) return describe(Failure{Cause::badAddress, refused.address});
    return "网址不在站点 " + site + " 上：" + refused.address;
}

std::string pageProblem(const PageReport& report) {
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

std::string_view outputName(OutputKind kind) {
    switch (kind) {
        case OutputKind::pageImage: return "整页图片";
        case OutputKind::sectionPdf: return "PDF";
        case OutputKind::editionPdf: return "整期 PDF";
        case OutputKind::pageText: return "文字";
    }
    return {};
}

std::string outputFailed(const OutputFailed& failed) {
    const OutputPlace& output = failed.output;
    const std::string why = describe(failed.failure);
    switch (output.kind) {
        case OutputKind::pageImage:
            return "页面不完整：" + output.section + " 第 " + std::to_string(output.page.page) + " 页（无法拼接：" + why +
                   "）";
        case OutputKind::sectionPdf: return "无法生成 " + output.section + ".pdf：" + why;
        case OutputKind::editionPdf:
            return "无法生成整期 PDF " + utf8FromPath(output.path.filename()) + "：" + why;
        case OutputKind::pageText:
            return "无法识别文字：" + output.section + " 第 " + std::to_string(output.page.page) + " 页（" + why + "）";
    }
    return why;
}

std::string outputNotMade(const OutputNotMade& notMade) {
    return std::string(outputName(notMade.output.kind)) + " 未生成：" + std::to_string(notMade.pagesMissing) +
           " 页缺失";
}

std::string batchesHeld(const BatchesHeld& held) {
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
    if (!left.otherFolder.empty()) return "上次的任务列表属于另一个保存位置（" + left.otherFolder + "），没有恢复";
    return "上次的 " + std::to_string(left.pages) + " 页属于另一期、另一个站点或不在保存位置内，没有恢复";
}

std::string allSettled(const SettleCounts& counts) {
    std::vector<std::string> missing;
    const auto add = [&](std::size_t count, const char* words) {
        if (count > 0) missing.push_back(std::to_string(count) + words);
    };
    add(counts.failedFiles, " 个文件下载失败");
    add(counts.sectionsNotQueued, " 个版面没有加入下载");
    add(counts.pagesNotQueued, " 页没有加入下载");
    for (const OutputKind kind : outputKinds) {
        const std::size_t failed = counts.failed(kind);
        switch (kind) {
            case OutputKind::pageImage: add(failed, " 页无法拼接"); break;
            case OutputKind::sectionPdf: add(failed, " 个 PDF 无法生成"); break;
            case OutputKind::editionPdf: add(failed, " 个整期 PDF 无法生成"); break;
            case OutputKind::pageText: add(failed, " 页无法识别文字"); break;
        }
    }
    if (counts.notMade(OutputKind::editionPdf) > 0) {
        missing.push_back("整期 PDF 未生成：" + std::to_string(counts.pagesMissing) + " 页缺失");
    }
    std::string text(allDone);
    if (missing.empty()) return text;
    text += "（";
    for (std::size_t i = 0; i < missing.size(); ++i) text += (i > 0 ? "，" : "") + missing[i];
    return text + "）";
}

}  // namespace pagiro::message
