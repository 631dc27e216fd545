#pragma once
// A row's texts as the lists show them, column by column, and a task column
// found by the title the user reads.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/qt/section_columns.h"
#include "app/qt/task_columns.h"

namespace pagiro::test {

inline std::vector<std::string> taskCells(const Task& task) {
    std::vector<std::string> cells;
    for (const TaskColumn& column : taskColumns()) cells.push_back(column.text(task));
    return cells;
}

inline std::vector<std::string> sectionCells(const Section& section, std::size_t ordinal) {
    std::vector<std::string> cells;
    for (const SectionColumn& column : sectionColumns()) cells.push_back(column.text(section, ordinal));
    return cells;
}

// -1 when no column has that title.
inline int taskColumn(std::string_view title) {
    const auto columns = taskColumns();
    for (std::size_t column = 0; column < columns.size(); ++column) {
        if (columns[column].title == title) return static_cast<int>(column);
    }
    return -1;
}

}  // namespace pagiro::test
