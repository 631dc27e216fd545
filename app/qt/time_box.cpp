#include "app/qt/time_box.h"

#include <QEvent>
#include <QLineEdit>

namespace pagiro {

TimeBox::TimeBox(QWidget* parent) : QTimeEdit(parent) { lineEdit()->installEventFilter(this); }

bool TimeBox::eventFilter(QObject* watched, QEvent* event) {
    // After the press placed the cursor, unless a drag selected something.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease && !lineEdit()->hasSelectedText()) {
        setSelectedSection(currentSection());
    }
    return QTimeEdit::eventFilter(watched, event);
}

}  // namespace pagiro
