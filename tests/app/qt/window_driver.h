#pragma once
// Mouse and keyboard on the window's lists and menus, as a user would use them.

#include <functional>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "app/qt/list_view.h"
#include "qt_test_application.h"

namespace pagiro::test {

inline void click(QWidget& target, QPoint at, Qt::MouseButton button, QEvent::Type type) {
    QMouseEvent event(type, at, target.mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &event);
}

inline void rightClick(ListView& list, QPoint at) {
    click(*list.viewport(), at, Qt::RightButton, QEvent::MouseButtonPress);
    click(*list.viewport(), at, Qt::RightButton, QEvent::MouseButtonRelease);
}

inline void doubleClick(ListView& list, QPoint at) {
    click(*list.viewport(), at, Qt::LeftButton, QEvent::MouseButtonPress);
    click(*list.viewport(), at, Qt::LeftButton, QEvent::MouseButtonRelease);
    click(*list.viewport(), at, Qt::LeftButton, QEvent::MouseButtonDblClick);
    click(*list.viewport(), at, Qt::LeftButton, QEvent::MouseButtonRelease);
}

inline QPoint rowCentre(ListView& list, int row) { return list.visualRect(list.model()->index(row, 1)).center(); }
inline QPoint belowTheRows(ListView& list) { return {20, list.viewport()->height() - 5}; }

// The popup menu open now, if any.
inline QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

// Picks the item-th item (from 0) of the open menu with the keyboard.
inline void pickItem(QMenu& menu, int item) {
    for (int i = 0; i <= item; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(&menu, &down);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&menu, &enter);
}

}  // namespace pagiro::test
