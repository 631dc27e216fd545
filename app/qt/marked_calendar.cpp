/*
 * Paints a chosen day that carries a mark by hand; every other cell is left to QCalendarWidget's
 * own painting.
 */
#include "app/qt/marked_calendar.h"

#include <QPainter>
#include <QTextCharFormat>

namespace pagiro {

void MarkedCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const {
    const QBrush mark = dateTextFormat(date).background();
    if (date != selectedDate() || mark.style() == Qt::NoBrush) {
        QCalendarWidget::paintCell(painter, rect, date);
        return;
    }
    // The mark stays, the choice is a frame around it.
    painter->save();
    painter->fillRect(rect, mark);
    painter->setPen(QPen(palette().color(QPalette::Highlight), 3));
    // A 3-pixel pen straddles its path, so insetting the frame by 1.5 keeps it wholly inside the
    // cell.
    painter->drawRect(QRectF(rect).adjusted(1.5, 1.5, -1.5, -1.5));
    QFont bold = painter->font();
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(palette().color(QPalette::Text));
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
}

}  // namespace pagiro
