/*
 * Mirrors a TaskList row for row for a Qt view. The model keeps its own vector of task ids,
 * because the list changes first and only then calls tasksInserted, taskChanged or tasksRemoved;
 * until each change is announced, the view must still read the rows as they were. data() finds a
 * task through taskAt, which tries the same position in the list and falls back to a lookup by id.
 * Column texts and tooltips come from taskColumns(), and numbers come from roles of their own.
 * Changes to downloading rows are gathered into one queued signal per event-loop turn. Names
 * edited in place live only here, keyed by task id.
 */
#include "app/qt/task_model.h"

#include <algorithm>

#include "app/qt/list_look.h"
#include "app/qt/qt_text.h"
#include "app/qt/state_images.h"
#include "app/qt/task_columns.h"

namespace pagiro {

namespace {

int taskColumnCount() { return static_cast<int>(taskColumns().size()); }

std::uint64_t key(TaskId id) { return static_cast<std::uint64_t>(id); }

// Reads list.at for each of count rows from first, so first + count must not exceed list.size().
std::vector<TaskId> idsOf(const TaskList& list, std::size_t first, std::size_t count) {
    std::vector<TaskId> ids;
    ids.reserve(count);
    for (std::size_t row = first; row < first + count; ++row) ids.push_back(list.at(row).id);
    return ids;
}

}  // namespace

TaskModel::TaskModel(const TaskStateImages& images, QObject* parent)
    : QAbstractTableModel(parent), images_(images) {}

TaskModel::~TaskModel() {
    if (list_) list_->setListener(nullptr);
}

// The reset brackets the whole swap, so the view never pairs rows_ from one list with another. The
// old list stops calling this model before the new one starts. Edited names are dropped because
// their keys are ids from the previous list.
void TaskModel::attach(TaskList& list) {
    beginResetModel();
    if (list_) list_->setListener(nullptr);
    list_ = &list;
    list_->setListener(this);
    rows_ = idsOf(list, 0, list.size());
    editedNames_.clear();
    endResetModel();
}

void TaskModel::detach() {
    beginResetModel();
    if (list_) list_->setListener(nullptr);
    list_ = nullptr;
    rows_.clear();
    editedNames_.clear();
    endResetModel();
}

// For example, after the list has dropped rows 2 and 3 but before tasksRemoved erases them here,
// model row 4 no longer matches list row 4. The id check fails, and find(id) locates the task
// where it now is.
const Task* TaskModel::taskAt(int row) const {
    if (!list_ || row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    const TaskId id = rows_[static_cast<std::size_t>(row)];
    // Rows are the list's rows but while a change is being announced.
    const auto at = static_cast<std::size_t>(row);
    if (at < list_->size() && list_->at(at).id == id) return &list_->at(at);
    return list_->find(id);
}

std::optional<TaskId> TaskModel::taskIdAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return std::nullopt;
    return rows_[static_cast<std::size_t>(row)];
}

std::optional<int> TaskModel::rowOf(TaskId id) const {
    // Ids ascend with the rows.
    const auto found = std::lower_bound(rows_.begin(), rows_.end(), id);
    if (found == rows_.end() || *found != id) return std::nullopt;
    return static_cast<int>(found - rows_.begin());
}

// Only rows in this range get dataChanged from taskChanged. The defaults (0, -1) cover no row.
void TaskModel::setShownRows(int first, int last) {
    firstShown_ = first;
    lastShown_ = last;
}

int TaskModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TaskModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : taskColumnCount();
}

QVariant TaskModel::data(const QModelIndex& index, int role) const {
    if (index.parent().isValid() || index.column() < 0 || index.column() >= taskColumnCount()) return {};
    const Task* task = taskAt(index.row());
    if (!task) return {};
    const TaskColumn& column = taskColumns()[static_cast<std::size_t>(index.column())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // The edited name overrides the column text for both roles, so an editor opens with
            // what the cell shows.
            if (index.column() == nameColumn) {
                if (const auto edited = editedNames_.find(key(task->id)); edited != editedNames_.end()) {
                    return edited->second;
                }
            }
            return toQString(column.text(*task));
        case Qt::DecorationRole:
            if (index.column() != nameColumn) return {};
            return images_[task->state];
        case Qt::ToolTipRole: {
            const std::string tip = column.toolTip(*task);
            // An empty tip becomes an invalid variant, so the view shows no tooltip at all.
            if (tip.empty()) return {};
            return toQString(tip);
        }
        case sortRole:
            // For the size column this returns totalRole's qlonglong, so 2 MB sorts above 900 KB.
            // The name column has numberRole 0 and sorts by its display text.
            return data(index, column.numberRole ? column.numberRole : static_cast<int>(Qt::DisplayRole));
        case taskIdRole:
            return QVariant::fromValue(static_cast<qulonglong>(key(task->id)));
        case stateRole:
            return static_cast<int>(task->state);
        case bytesDoneRole:
            return QVariant::fromValue(static_cast<qlonglong>(task->bytesDone));
        case totalRole:
            return QVariant::fromValue(static_cast<qlonglong>(task->total));
        case speedRole:
            return QVariant::fromValue(static_cast<qlonglong>(task->speed));
        case sectionPageRole:
            // Below every printable character: "要闻" before "要闻二".
            return toQString(task->section) + QChar(0x1f) + QStringLiteral("%1").arg(task->page, 3, 10, QChar(u'0'));
        case elapsedRole:
            return QVariant::fromValue(static_cast<qlonglong>(task->elapsedSeconds));
        case percentRole: {
            const std::optional<double> percent = taskPercent(*task);
            if (!percent) return {};
            return *percent;
        }
        default:
            // Any other role, such as a colour, is answered by cellColour.
            return cellColour(role, taskTextColour);
    }
}

QVariant TaskModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= taskColumnCount()) return {};
    if (role == Qt::DisplayRole) return toQString(taskColumns()[static_cast<std::size_t>(section)].title);
    if (role == Qt::TextAlignmentRole) return headerAlignment();
    return {};
}

Qt::ItemFlags TaskModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == nameColumn) result |= Qt::ItemIsEditable;
    return result;
}

bool TaskModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != nameColumn) return false;
    const Task* task = taskAt(index.row());
    if (!task) return false;
    // Only the model's copy changes; the task in the list keeps its own name.
    editedNames_[key(task->id)] = value.toString();
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

void TaskModel::tasksInserted(std::size_t firstRow, std::size_t count) {
    // The list already holds the new tasks, so their ids are read from it. An insert starting past
    // the known rows is ignored.
    if (count == 0 || firstRow > rows_.size()) return;
    const int first = static_cast<int>(firstRow);
    std::vector<TaskId> added = idsOf(*list_, firstRow, count);
    // For example, three tasks at row 5 are announced as rows 5 to 7.
    beginInsertRows({}, first, first + static_cast<int>(count) - 1);
    rows_.insert(rows_.begin() + first, added.begin(), added.end());
    endInsertRows();
}

void TaskModel::taskChanged(std::size_t changed) {
    const int row = static_cast<int>(changed);
    if (changed >= rows_.size()) return;
    const bool shown = row >= firstShown_ && row <= lastShown_;
    // Called for hidden rows too, so the view can be told where a download is happening.
    if (const Task* task = taskAt(row); task && task->state == TaskState::running) noteRunning(row, shown);
    // Every column is refreshed, since a tick can change any of them.
    if (shown) emit dataChanged(index(row, 0), index(row, taskColumnCount() - 1));
}

// Told once the changes of this turn (a tick, a task starting) are in: one
// signal, not one a row, and a row to bring into view only when none of the
// rows downloading is shown.
void TaskModel::noteRunning(int row, bool shown) {
    if (shown) {
        runningShown_ = true;
    } else if (!runningHidden_) {
        // Only the first hidden row noted this turn is kept; later ones do not replace it.
        runningHidden_ = row;
    }
    if (runningNoted_) return;
    runningNoted_ = true;
    // The queued call runs after the current event has been handled, and runningNoted_ keeps it to
    // one call per turn.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (runningShown_) {
                emit runningInView();
            } else if (runningHidden_) {
                emit runningOutOfView(*runningHidden_);
            }
            // Cleared only after signalling, so notes from the next turn start fresh.
            runningNoted_ = runningShown_ = false;
            runningHidden_.reset();
        },
        Qt::QueuedConnection);
}

void TaskModel::tasksRemoved(std::span<const RowBlock> blocks) {
    // Blocks are read as ascending, so checking the last block against rows_ bounds all of them.
    if (blocks.empty() || blocks.back().first + blocks.back().count > rows_.size()) return;
    std::size_t removed = 0;
    for (const RowBlock& block : blocks) {
        removed += block.count;
        // The ids are still in rows_ here, so the edited names of removed tasks can be erased
        // before the rows go.
        for (std::size_t row = block.first; row < block.first + block.count; ++row) editedNames_.erase(key(rows_[row]));
    }
    // Each removal costs the view a pass over its rows: when most rows go in
    // many blocks, telling it once that everything changed is cheaper.
    if (blocks.size() > 1 && 2 * removed >= rows_.size()) {
        beginResetModel();
        // The list has already dropped the removed tasks, so rebuilding from it gives the rows as
        // they are now.
        rows_ = idsOf(*list_, 0, list_->size());
        endResetModel();
        return;
    }
    // From the last block back, so the rows of the others stay where the blocks say.
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        const int first = static_cast<int>(block->first);
        beginRemoveRows({}, first, first + static_cast<int>(block->count) - 1);
        const auto begin = rows_.begin() + first;
        rows_.erase(begin, begin + static_cast<std::ptrdiff_t>(block->count));
        endRemoveRows();
    }
}

}  // namespace pagiro
