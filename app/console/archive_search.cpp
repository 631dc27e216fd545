/*
 * Console helpers for the archive database. openArchiveIndex checks the folder, opens the index in
 * the given Make mode and reports through tellOpening. searchSavedArchive and keepArchiveIndex
 * each open the index, run one operation with a fresh IndexOpening, report that as well, and turn
 * the outcome into an exit code. Hits and the check verdict go to out; every other message goes to
 * err.
 */
#include "app/console/archive_search.h"

#include <memory>
#include <system_error>

#include "app/console/exit_codes.h"
#include "base/file_system.h"
#include "catalogue/shown_date.h"

namespace pagiro {

void tellOpening(const IndexOpening& opening, const std::filesystem::path& saveFolder, std::ostream& err) {
    // A rebuild is told on its own; the added and removed counts are told only when there was no
    // rebuild and one of them is non-zero.
    if (opening.rebuilt) {
        err << "pagiro-get: " << opening.why;
        if (opening.setAside) err << "，已改名为 " << utf8FromPath(opening.setAside->filename());
        err << "；已从记录和文字文件建立索引（" << opening.pagesIndexed << " 页）" << std::endl;
    } else if (opening.pagesIndexed > 0 || opening.pagesRemoved > 0) {
        err << "pagiro-get: 索引已跟上保存的文字：加入 " << opening.pagesIndexed << " 页，去掉 " << opening.pagesRemoved
            << " 页" << std::endl;
    }
    for (const SkippedText& skipped : opening.skipped) {
        // Skipped files are named relative to the save folder.
        err << "pagiro-get: 跳过文字文件 " << utf8FromPath(skipped.file.lexically_relative(saveFolder)) << "："
            << skipped.why << std::endl;
    }
}

std::unique_ptr<ArchiveIndex> openArchiveIndex(const std::filesystem::path& saveFolder, ArchiveIndex::Make make,
                                               std::ostream& err) {
    std::error_code error;
    // Checked before open, so a missing save folder is reported rather than handed to
    // ArchiveIndex::open.
    if (!std::filesystem::is_directory(saveFolder, error)) {
        err << "pagiro-get: 保存位置不存在：" << utf8FromPath(saveFolder) << std::endl;
        return nullptr;
    }
    std::unique_ptr<ArchiveIndex> index;
    IndexOpening opening;
    const std::optional<Failure> refused = ArchiveIndex::open(saveFolder, index, opening, make);
    tellOpening(opening, saveFolder, err);
    if (refused) {
        err << "pagiro-get: 无法打开全文索引（" << describe(*refused) << "）" << std::endl;
        return nullptr;
    }
    return index;
}

int searchSavedArchive(const std::filesystem::path& saveFolder, const std::string& words, std::size_t offset,
                       std::size_t limit, std::ostream& out, std::ostream& err) {
    const std::unique_ptr<ArchiveIndex> index = openArchiveIndex(saveFolder, ArchiveIndex::Make::whenMissing, err);
    if (!index) return exit_code::saveFolder;
    std::vector<SearchHit> hits;
    IndexOpening mended;
    // One more than printed: whether there are more is told.
    const std::optional<Failure> failed = index->search(words, offset, limit + 1, hits, mended);
    tellOpening(mended, saveFolder, err);
    if (failed) {
        err << "pagiro-get: 无法搜索全文索引（" << describe(*failed) << "）" << std::endl;
        return exit_code::saveFolder;
    }
    // With no hits the exit code is notFound, and the message names the offset when one was
    // skipped.
    if (hits.empty()) {
        err << "没有找到：" << words << (offset > 0 ? "（跳过最新的 " + std::to_string(offset) + " 处之后）" : "")
            << std::endl;
        return exit_code::notFound;
    }
    const bool more = hits.size() > limit;
    if (more) hits.pop_back();
    for (const SearchHit& hit : hits) {
        out << shownDate(hit.date) << ' ' << hit.publication << ' ' << hit.sectionName << ' ' << hit.pageCode << "："
            << hit.snippet << '\n';
    }
    out << std::flush;
    if (more) {
        // For example, offset 200 with 200 printed tells "列出第 201–400 处" and suggests --offset
        // 400.
        err << "列出第 " << offset + 1 << "–" << offset + hits.size() << " 处；后面还有，用 --offset "
            << offset + hits.size() << " 继续" << std::endl;
    }
    return exit_code::complete;
}

int keepArchiveIndex(const std::filesystem::path& saveFolder, bool reindex, bool check, std::ostream& out,
                     std::ostream& err) {
    const std::unique_ptr<ArchiveIndex> index =
        openArchiveIndex(saveFolder, reindex ? ArchiveIndex::Make::anew : ArchiveIndex::Make::whenMissing, err);
    if (!index) return exit_code::saveFolder;
    // Without --check, opening the index, anew for --reindex, is the whole job.
    if (!check) return exit_code::complete;
    IndexOpening mended;
    const std::optional<Failure> failed = index->check(mended);
    tellOpening(mended, saveFolder, err);
    if (failed) {
        err << "pagiro-get: 无法检查全文索引（" << describe(*failed) << "）" << std::endl;
        return exit_code::saveFolder;
    }
    // mended.rebuilt tells whether the check found the index damaged and rebuilt it.
    out << (mended.rebuilt ? "全文索引曾损坏，已重建" : "全文索引完好") << std::endl;
    return exit_code::complete;
}

}  // namespace pagiro
