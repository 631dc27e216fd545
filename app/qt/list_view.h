#pragma once
// A report-style list view: a right-click first selects the row under the
// mouse (or clears the selection on empty space) and is then reported,
// anywhere in the list; a double-click is reported anywhere too, empty space
// included. It also says which rows it shows, so its model reports changes
// only for those. Its selection shows only while it has the focus, and goes
// with its row rather than moving on to a neighbour, so a second "删除" after
// the first deletes nothing.

#include <QPalette>
#include <QTableView>

namespace pagiro {

class ListView final : public QTableView {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* model) override;
    // The text colour, on white.
    void setTextColour(const QColor& text);

signals:
    void rightClicked();
    void doubleClickedAnywhere();
    // The rows on screen, first to last; none (0, -1) while the list is
    // hidden, since showing it again paints every row anyway.
    void shownRowsChanged(int first, int last);

protected slots:
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void reportShownRows();

    QPalette withSelection_;
    QPalette withoutSelection_;
};

}  // namespace pagiro
