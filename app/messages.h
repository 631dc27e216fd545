#pragma once
// The status bar's and the notice's texts, and the words both views use for
// what the events tell.

#include <string>
#include <string_view>

#include "app/app_events.h"
#include "base/failure.h"

namespace pagiro::message {

inline constexpr std::string_view ready = "就绪！";
inline constexpr std::string_view badAddress = "网址输入有误或不支持！";
inline constexpr std::string_view badAddressTitle = "友情提示o(^▽^)o";
inline constexpr std::string_view fetchingPage = "正在获取网页信息...";
inline constexpr std::string_view fetchFailed = "获取出错！";
inline constexpr std::string_view readingList = "正在读取list...";
inline constexpr std::string_view readListFailed = "读取list出错！";
inline constexpr std::string_view listDone = "获取列表完成！";
inline constexpr std::string_view readingTasks = "正在读取任务信息...";
inline constexpr std::string_view addingTasks = "正在添加批量任务...需时较长 请勿在此界面进行其他操作！";
inline constexpr std::string_view noDownloadInfo = "获取下载信息失败！";
inline constexpr std::string_view batchDone = "批量任务添加完成！";
inline constexpr std::string_view nothingQueued = "批量任务添加失败：没有可下载的文件！";
inline constexpr std::string_view allDone = "任务下载全部完成！";

// A failure's text followed by its cause: "获取出错！（超时）".
inline std::string withCause(std::string_view text, const Failure& cause) {
    return std::string(text) + "（" + describe(cause) + "）";
}

// Why "获取列表" refused the address: "不是网址：notaurl" for what is no http or
// https address at all, else "网址不在站点 http://127.0.0.1:8377 上：…".
std::string addressRefused(const AddressRefused& refused, const std::string& site);
// Why a page has no image: "2 个文件下载失败"; empty when its tiles are all
// there (its image was written, or could not be: told as an output).
std::string pageProblem(const PageReport& report);
// "页面不完整：要闻 第 2 页（1 个文件下载失败）".
std::string pageIncomplete(const PageReport& report);
// What each output is called: "整页图片", "PDF", "整期 PDF".
std::string_view outputName(OutputKind kind);
// "页面不完整：要闻 第 2 页（无法拼接：磁盘已满）", "无法生成 要闻.pdf：磁盘已满",
// "无法生成整期 PDF tsn_20261212.pdf：磁盘已满".
std::string outputFailed(const OutputFailed& failed);
// "整期 PDF 未生成：3 页缺失".
std::string outputNotMade(const OutputNotMade& notMade);
// "另一期的文件已移到一边：/papers/要闻 -> /papers/要闻_20261212".
std::string movedAside(const FolderMovedAside& moved);
// "还有 2 个版面等待加入下载，点“全部开始”继续", with the batches of another site
// after it: "（1 个版面属于另一个站点，没有恢复）".
std::string batchesHeld(const BatchesHeld& held);
// "文件损坏，重新下载：要闻 第 2 页 3-4.png（不是完整的图片：…）"; "文件损坏：…" once it has failed.
std::string tileDamaged(const TileDamaged& damaged);
// "上次的任务列表属于另一个保存位置（/old），没有恢复", or "上次的 3 页属于另一期、另一个站点或不在保存位置内，没有恢复".
std::string sessionNotRestored(const SessionNotRestored& left);
// "继续：3 页文字，2 个 PDF".
std::string unfinishedTakenUp(const UnfinishedTakenUp& taken);
// "任务下载全部完成！", with what is missing after it: "（1 个文件下载失败，2 页没有加入下载，
// 整期 PDF 未生成：3 页缺失）".
std::string allSettled(const SettleCounts& counts);

}  // namespace pagiro::message
