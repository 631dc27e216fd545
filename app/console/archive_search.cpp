#include "app/console/archive_search.h"

#include <memory>
#include <system_error>

#include "app/console/exit_codes.h"
#include "archive/archive_index.h"
#include "base/file_system.h"
#include "catalogue/shown_date.h"

namespace pagiro {
namespace {

void tellOpening(const IndexOpening& opening, const std::filesystem::path& saveFolder, std::ostream& err) {
    if (opening.rebuilt) {
        err << "pagiro-get: " << opening.why;
        if (opening.setAside) err << "，已改名为 " << utf8FromPath(opening.setAside->filename());
        err << "；已从文字文件建立索引（" << opening.pagesIndexed << " 页）" << std::endl;
    } else if (opening.pagesIndexed > 0 || opening.pagesRemoved > 0) {
        err << "pagiro-get: 索引已跟上保存的文字：加入 " << opening.pagesIndexed << " 页，去掉 " << opening.pagesRemoved
            << " 页" << std::endl;
    }
    for (const SkippedText& skipped : opening.skipped) {
        err << "pagiro-get: 跳过文字文件 " << utf8FromPath(skipped.file.lexically_relative(saveFolder)) << "："
            << skipped.why << std::endl;
    }
}

}  // namespace

int searchSavedArchive(const std::filesystem::path& saveFolder, const std::string& words, std::ostream& out,
                       std::ostream& err) {
    std::error_code error;
    if (!std::filesystem::is_directory(saveFolder, error)) {
        err << "pagiro-get: 保存位置不存在：" << utf8FromPath(saveFolder) << std::endl;
        return exit_code::saveFolder;
    }
    std::unique_ptr<ArchiveIndex> index;
    IndexOpening opening;
    const std::optional<Failure> refused = ArchiveIndex::open(saveFolder, index, opening);
    tellOpening(opening, saveFolder, err);
    if (refused) {
        err << "pagiro-get: 无法打开全文索引（" << describe(*refused) << "）" << std::endl;
        return exit_code::saveFolder;
    }
    std::vector<SearchHit> hits;
    // One more than printed: whether there are more is told.
    if (const std::optional<Failure> failed = index->search(words, maxPrintedHits + 1, hits)) {
        err << "pagiro-get: 无法搜索全文索引（" << describe(*failed) << "）" << std::endl;
        return exit_code::saveFolder;
    }
    if (hits.empty()) {
        err << "没有找到：" << words << std::endl;
        return exit_code::notFound;
    }
    const bool more = hits.size() > maxPrintedHits;
    if (more) hits.pop_back();
    for (const SearchHit& hit : hits) {
        out << shownDate(hit.date) << ' ' << hit.publication << ' ' << hit.sectionName << ' ' << hit.pageCode << "：" << hit.snippet
            << '\n';
    }
    out << std::flush;
    if (more) err << "只列出最新的 " << maxPrintedHits << " 处" << std::endl;
    return exit_code::complete;
}

}  // namespace pagiro
