#pragma once
// The task list: a view of the program's TaskList, row for row, told of every
// change by it. The columns are taskColumns(); the numbers are in roles of
// their own, so the progress bar and any sorting read numbers, not texts.
//
// A progress tick changes every task once a second, up to 10,000 of them: a
// changed row is reported to the view only while the view shows it. The view
// reads every other row afresh when it scrolls to it, so nothing is lost.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include <QAbstractTableModel>

#include "downloads/task_list.h"

namespace pagiro {

class TaskStateImages;

class TaskModel final : public QAbstractTableModel, private TaskListListener {
    Q_OBJECT
public:
    enum Role {
        taskIdRole = Qt::UserRole + 1,  // qulonglong
        stateRole,                      // int, TaskState
        bytesDoneRole,                  // qlonglong
        totalRole,                      // qlonglong, -1 while unknown
        speedRole,                      // qlonglong, bytes in the last second
        elapsedRole,                    // qlonglong, seconds
        percentRole,                    // double 0..100; invalid while the size is unknown
        sectionPageRole,                // QString: the section, then the page as 3 digits, so a
                                        // sort groups each section's pages in their order
        sortRole,                       // the column's number, or its text where it shows none
    };

    explicit TaskModel(const TaskStateImages& images, QObject* parent = nullptr);
    ~TaskModel() override;
    TaskModel(const TaskModel&) = delete;
    TaskModel& operator=(const TaskModel&) = delete;

    // Shows this list and listens to it until detach (or another attach).
    void attach(TaskList& list);
    // Shows nothing and no longer listens; before the list goes away.
    void detach();

    std::optional<TaskId> taskIdAt(int row) const;
    std::optional<int> rowOf(TaskId id) const;
    // The rows the view shows, first to last; (0, -1) for none.
    void setShownRows(int first, int last);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An in-place edit of the first cell changes only the name shown there.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // After the changes of a turn: rows downloading changed, none of them
    // where the view shows them; row is the first.
    void runningOutOfView(int row);
    // One of them where it does.
    void runningInView();

private:
    void tasksInserted(std::size_t firstRow, std::size_t count) override;
    void taskChanged(std::size_t row) override;
    void tasksRemoved(std::span<const RowBlock> blocks) override;

    const Task* taskAt(int row) const;
    void noteRunning(int row, bool shown);

    const TaskStateImages& images_;
    TaskList* list_ = nullptr;
    // The rows as the view knows them, by task id: the list tells of a change
    // after making it, while the view must see the rows as they were until the
    // model has announced the change.
    std::vector<TaskId> rows_;
    int firstShown_ = 0;
    int lastShown_ = -1;
    std::unordered_map<std::uint64_t, QString> editedNames_;  // by task id
    // The rows downloading that changed this turn, until they are told.
    bool runningNoted_ = false;
    bool runningShown_ = false;
    std::optional<int> runningHidden_;
};

}  // namespace pagiro
