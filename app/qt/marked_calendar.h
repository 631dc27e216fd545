#pragma once
// A calendar whose chosen day keeps the colour its date format gives it: a
// QCalendarWidget paints the chosen day in the selection's colour over it,
// and the day's mark is what the user chose it by.

#include <QCalendarWidget>

namespace pagiro {

class MarkedCalendar final : public QCalendarWidget {
public:
    MarkedCalendar() = default;

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;
};

}  // namespace pagiro
