#pragma once
// The status bar's and the notice's texts.

#include <string>
#include <string_view>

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

}  // namespace pagiro::message
