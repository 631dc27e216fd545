/*
 * Checks that describe turns each Failure into the program's own Chinese wording: the cause first,
 * then its detail after a full-width colon when there is one. It also checks that causeName and
 * causeNamed carry each cause through the name a record keeps. One table of cases drives both
 * checks. Unknown names read as no cause.
 */
#include "base/failure.h"

#include <gtest/gtest.h>

namespace pagiro {
namespace {

TEST(Describe, CauseInTheProgramsLanguageThenTheDetail) {
    // Each case pairs a cause and its detail string with the exact text describe must give. An
    // empty detail leaves the cause's words alone, as timeout gives 超时.
    const struct {
        Failure failure;
        const char* text;
    } cases[] = {
        {{Cause::httpStatus, "404"}, "HTTP 404"},
        {{Cause::timeout, ""}, "超时"},
        {{Cause::tooSlow, ""}, "速度过慢"},
        {{Cause::tooLarge, ""}, "文件过大"},
        {{Cause::shortBody, ""}, "数据不完整"},
        {{Cause::network, "Connection reset by peer"}, "网络错误：Connection reset by peer"},
        {{Cause::cannotConnect, "Couldn't connect to server"}, "无法连接到服务器：Couldn't connect to server"},
        {{Cause::hostNotFound, "Couldn't resolve host name"}, "找不到主机：Couldn't resolve host name"},
        {{Cause::offSite, "http://elsewhere.example/x"}, "地址不在站点内：http://elsewhere.example/x"},
        {{Cause::badAddress, "notaurl"}, "不是网址：notaurl"},
        {{Cause::badContent, "gstart"}, "内容不符：gstart"},
        {{Cause::diskFull, ""}, "磁盘已满"},
        {{Cause::diskError, "Input/output error"}, "磁盘错误：Input/output error"},
        {{Cause::permissionDenied, "Permission denied"}, "没有写入权限：Permission denied"},
        {{Cause::renameRefused, ""}, "无法改名"},
        {{Cause::fileBusy, ""}, "文件被占用"},
        {{Cause::cancelled, ""}, "已取消"},
        {{Cause::outsideSaveFolder, "/elsewhere"}, "不在保存位置内：/elsewhere"},
        {{Cause::notAnImage, ""}, "内容不是图片"},
        {{Cause::noTextData, ""}, "未安装中文文字识别数据（tesseract-ocr-chi-sim）"},
        {{Cause::textNotRead, "page.png"}, "无法识别文字：page.png"},
        {{Cause::textDataDamaged, "/t/chi_sim.traineddata"},
         "中文文字识别数据已损坏，请重新安装（tesseract-ocr-chi-sim）：/t/chi_sim.traineddata"},
    };
    // EXPECT_EQ rather than ASSERT_EQ checks every case in one run, so one wrong wording does not
    // hide the rest.
    for (const auto& c : cases) {
        EXPECT_EQ(describe(c.failure), c.text);
        // Every cause comes back from the name a record keeps.
        EXPECT_EQ(causeNamed(causeName(c.failure.cause)), c.failure.cause);
    }
    // An unknown name yields std::nullopt rather than falling back to some default cause.
    EXPECT_EQ(causeNamed("nonsense"), std::nullopt);
    // Records written before a cause was told apart still read.
    EXPECT_EQ(causeNamed("network"), Cause::network);
    EXPECT_EQ(causeNamed("diskError"), Cause::diskError);
}

}  // namespace
}  // namespace pagiro
