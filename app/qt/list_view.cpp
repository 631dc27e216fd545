/*
 * Sets up a QTableView as a single-row-selecting report list and adds three behaviours. It reports
 * its visible row range through shownRowsChanged whenever scrolling, resizing, showing, hiding, or
 * rows being added, removed or reset could move it. It routes right-clicks and double-clicks to
 * its own signals. It also swaps between two palettes on focus changes, so the selection stands
 * out only while the list is focused.
 */
#include "app/qt/list_view.h"

#include <algorithm>

#include <QHeaderView>
#include <QScrollBar>
#include <QFocusEvent>
#include <QMouseEvent>

namespace pagiro {

ListView::ListView(QWidget* parent) : QTableView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(true);
    setWordWrap(false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setCornerButtonEnabled(false);

    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is fixed at one text line plus 4 px. A minimum section size of 1 stops the header
    // from raising that height to its own minimum.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setStretchLastSection(false);
    // A scroll and a change of scroll range, as when rows are added or the viewport is resized,
    // can both change which rows are visible.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ListView::reportShownRows);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ListView::reportShownRows);
}

void ListView::setTextColour(const QColor& text) {
    // Both palettes start from the current one. The second paints Highlight white with plain text,
    // so a selected row looks like any other.
    withSelection_ = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        withSelection_.setColor(group, QPalette::Base, Qt::white);
        withSelection_.setColor(group, QPalette::Text, text);
    }
    withoutSelection_ = withSelection_;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        withoutSelection_.setColor(group, QPalette::Highlight, Qt::white);
        withoutSelection_.setColor(group, QPalette::HighlightedText, text);
    }
    // The palette is applied at once, matching whether the list has the focus now.
    setPalette(hasFocus() ? withSelection_ : withoutSelection_);
}

void ListView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    setPalette(withSelection_);
}

void ListView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    // A popup menu opened from the list leaves its selection in sight.
    if (event->reason() != Qt::PopupFocusReason) setPalette(withoutSelection_);
}

void ListView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    // After the view's own handlers, so the rows are laid out anew.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(model, signal, this, &ListView::reportShownRows);
    }
    connect(model, &QAbstractItemModel::modelReset, this, &ListView::reportShownRows);
    // The new model is told its shown rows at once; an empty model gets (0, -1).
    reportShownRows();
}

void ListView::reportShownRows() {
    const int rows = model() ? model()->rowCount() : 0;
    // A hidden or empty list reports (0, -1), which leaves every row outside the model's shown
    // range.
    if (!isVisible() || rows == 0) {
        emit shownRowsChanged(0, -1);
        return;
    }
    // One row more at either end covers a row cut by the edge.
    const int top = rowAt(0);
    const int bottom = rowAt(viewport()->height() - 1);
    // rowAt gives -1 past the last row, so a list whose rows end above the viewport's bottom
    // reports through rows - 1. For example, with 100 rows and rows 10 to 29 visible, the range
    // reported is 9 to 30.
    const int first = top < 0 ? 0 : std::max(top - 1, 0);
    const int last = bottom < 0 ? rows - 1 : std::min(bottom + 1, rows - 1);
    emit shownRowsChanged(first, last);
}

void ListView::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    reportShownRows();
}

void ListView::hideEvent(QHideEvent* event) {
    QTableView::hideEvent(event);
    reportShownRows();
}

void ListView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    reportShownRows();
}

void ListView::mousePressEvent(QMouseEvent* event) {
    // A press on empty space clears the selection and the current index first, for any button.
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (!hit.isValid()) {
        clearSelection();
        selectionModel()->clearCurrentIndex();
    }
    if (event->button() != Qt::RightButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    // For the right button the base press handling is skipped: the row under the mouse is made
    // current and selected here, then rightClicked is emitted.
    if (hit.isValid()) {
        selectionModel()->setCurrentIndex(hit, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    event->accept();
    emit rightClicked();
}

void ListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    const QModelIndex current = currentIndex();
    // If the selection were not cleared before the base class runs, Qt would move the current
    // index onto a neighbouring row when the current row goes.
    if (current.isValid() && current.parent() == parent && current.row() >= start && current.row() <= end) {
        clearSelection();
        selectionModel()->clearCurrentIndex();
    }
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    // The signal is emitted after the base handling, for every left double-click, whether or not a
    // cell was hit.
    if (event->button() == Qt::LeftButton) emit doubleClickedAnywhere();
}

}  // namespace pagiro
