#include "app/console/download_summary.h"

#include <charconv>
#include <map>
#include <system_error>

#include "base/file_system.h"
#include "batch/page_plan.h"

namespace pagiro {
namespace {

// A tile's page, from its page folder ("<section>/<page>/<row>-<column>.png").
int pageOf(const std::filesystem::path& target) {
    const std::string folder = utf8FromPath(target.parent_path().filename());
    int page = 0;
    const auto [end, error] = std::from_chars(folder.data(), folder.data() + folder.size(), page);
    return error == std::errc{} && end == folder.data() + folder.size() ? page : 0;
}

std::string causeOf(const Task* task) {
    if (!task) return "已删除";
    if (task->state == TaskState::finished) return "文件不在磁盘上";
    if (task->failure) return describe(*task->failure);
    return "未完成";
}

bool onDisk(const Task* task) {
    std::error_code ignored;
    return task && task->state == TaskState::finished && std::filesystem::is_regular_file(task->target, ignored);
}

}  // namespace

DownloadSummary summarize(const std::vector<Section>& batches, const BatchLedger& ledger, const TaskList& tasks) {
    DownloadSummary summary;
    for (std::size_t batch = 0; batch < batches.size(); ++batch) {
        const Section& section = batches[batch];
        const std::optional<PageRange> range = pageRange(section);
        if (!range) {
            summary.missing.push_back(section.name + "：页码范围无效（" + section.start + " – " + section.end +
                                      "），没有下载");
            continue;
        }
        std::map<int, std::vector<const QueuedTile*>> byPage;
        for (const QueuedTile& tile : ledger.tilesOf(batch)) byPage[pageOf(tile.target)].push_back(&tile);

        for (int page = range->first; page <= range->last; ++page) {
            summary.asked += tilesPerPage;
            std::size_t queued = 0;
            for (const QueuedTile* tile : byPage[page]) {
                ++queued;
                const Task* task = tasks.find(tile->id);
                if (onDisk(task)) {
                    ++summary.onDisk;
                } else {
                    summary.missing.push_back(utf8FromPath(tile->target) + "：" + causeOf(task));
                }
            }
            if (queued < static_cast<std::size_t>(tilesPerPage)) {
                // The page's document did not give where its tiles are, or
                // could not be fetched: App said "获取下载信息失败！".
                summary.missing.push_back(section.name + " 第 " + std::to_string(page) + " 页：" +
                                          std::to_string(tilesPerPage - static_cast<int>(queued)) +
                                          " 个文件没有加入下载（获取下载信息失败）");
            }
        }
    }
    return summary;
}

void printSummary(std::ostream& out, const DownloadSummary& summary) {
    out << "共 " << summary.asked << " 个文件：已保存 " << summary.onDisk << " 个，失败 "
        << summary.asked - summary.onDisk << " 个" << std::endl;
    for (const std::string& line : summary.missing) out << "失败 " << line << std::endl;
}

}  // namespace pagiro
