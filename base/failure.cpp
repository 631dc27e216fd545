/*
 * Turns a Cause into two texts: causeText gives what the user reads, in the program's language,
 * and the causeNames table gives the stable name a record keeps. causeName and causeNamed search
 * that table in opposite directions, and describe adds a failure's detail to the user's text.
 */
#include "base/failure.h"

#include <string_view>
#include <utility>

namespace pagiro {
namespace {

// The switch has no default, so a compiler can warn when a new Cause has no case; a value outside
// the enum falls through to "?".
std::string_view causeText(Cause cause) {
    switch (cause) {
    case Cause::httpStatus: return "HTTP";
    case Cause::timeout: return "超时";
    case Cause::tooSlow: return "速度过慢";
    case Cause::tooLarge: return "文件过大";
    case Cause::shortBody: return "数据不完整";
    case Cause::network: return "网络错误";
    case Cause::cannotConnect: return "无法连接到服务器";
    case Cause::hostNotFound: return "找不到主机";
    case Cause::offSite: return "地址不在站点内";
    case Cause::badAddress: return "不是网址";
    case Cause::badContent: return "内容不符";
    case Cause::diskFull: return "磁盘已满";
    case Cause::permissionDenied: return "没有写入权限";
    case Cause::diskError: return "磁盘错误";
    case Cause::renameRefused: return "无法改名";
    case Cause::fileBusy: return "文件被占用";
    case Cause::cancelled: return "已取消";
    case Cause::outsideSaveFolder: return "不在保存位置内";
    case Cause::notAnImage: return "内容不是图片";
    case Cause::noTextData: return "未安装中文文字识别数据（tesseract-ocr-chi-sim）";
    case Cause::textDataDamaged: return "中文文字识别数据已损坏，请重新安装（tesseract-ocr-chi-sim）";
    case Cause::textNotRead: return "无法识别文字";
    }
    return "?";
}

// Each of the 22 causes appears once and each name once, so causeNamed(causeName(c)) gives back c
// for every cause; the order need not follow the enum. Renaming an entry changes which stored
// names causeNamed accepts.
constexpr std::pair<Cause, std::string_view> causeNames[] = {
    {Cause::httpStatus, "httpStatus"},   {Cause::timeout, "timeout"},
    {Cause::tooSlow, "tooSlow"},         {Cause::tooLarge, "tooLarge"},
    {Cause::shortBody, "shortBody"},     {Cause::network, "network"},
    {Cause::offSite, "offSite"},         {Cause::badAddress, "badAddress"},
    {Cause::badContent, "badContent"},   {Cause::diskFull, "diskFull"},
    {Cause::diskError, "diskError"},     {Cause::renameRefused, "renameRefused"},
    {Cause::fileBusy, "fileBusy"},       {Cause::cancelled, "cancelled"},
    {Cause::outsideSaveFolder, "outsideSaveFolder"}, {Cause::notAnImage, "notAnImage"},
    {Cause::cannotConnect, "cannotConnect"}, {Cause::hostNotFound, "hostNotFound"},
    {Cause::permissionDenied, "permissionDenied"},
    {Cause::noTextData, "noTextData"},   {Cause::textNotRead, "textNotRead"},
    {Cause::textDataDamaged, "textDataDamaged"},
};

}  // namespace

// A linear search; "?" for a cause missing from the table.
std::string_view causeName(Cause cause) {
    for (const auto& [known, name] : causeNames) {
        if (known == cause) return name;
    }
    return "?";
}

// An exact, case-sensitive match; nullopt for any other text, the empty one included.
std::optional<Cause> causeNamed(std::string_view name) {
    for (const auto& [cause, known] : causeNames) {
        if (known == name) return cause;
    }
    return std::nullopt;
}

std::string describe(const Failure& failure) {
    std::string text(causeText(failure.cause));
    // Without a detail the cause's text stands alone, as for cancelled.
    if (failure.detail.empty()) return text;
    // The status is the whole message: "HTTP 404".
    text += failure.cause == Cause::httpStatus ? " " : "：";
    // Any other cause is joined by a full-width colon: diskFull with detail "/a/b" gives the
    // diskFull text, "：", then "/a/b".
    text += failure.detail;
    return text;
}

}  // namespace pagiro
