/*
 * Draws the five task-state icons once into transparent 15-pixel pixmaps, stored by the
 * TaskState's numeric value. picture makes the pixmap, turns on antialiasing and hands a painter
 * to one drawing function. The constructor pairs each state with its drawing.
 */
#include "app/qt/state_images.h"

#include <QPainter>
#include <QPolygonF>

namespace pagiro {

namespace {

const QColor green(34, 160, 60);
const QColor blueGrey(90, 110, 140);
const QColor red(210, 30, 30);

template <typename Draw>
QPixmap picture(Draw draw) {
    // The drawings use fixed coordinates between 0 and 15, so a different stateImageSize would
    // crop or pad them rather than scale them.
    QPixmap pixmap(stateImageSize, stateImageSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return pixmap;
}

void arrowDown(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    // The shaft runs from y 1 to 8 and the head's base sits at y 7, so the two overlap and join
    // without a gap.
    p.drawRect(QRectF(5.5, 1, 4, 7));
    p.drawPolygon(QPolygonF({QPointF(1.5, 7), QPointF(13.5, 7), QPointF(7.5, 14)}));
}

void pauseBars(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(blueGrey);
    p.drawRect(QRectF(3, 2, 3.5, 11));
    p.drawRect(QRectF(8.5, 2, 3.5, 11));
}

void clockFace(QPainter& p) {
    p.setPen(QPen(blueGrey, 1.2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1, 1, 13, 13));
    p.setPen(QPen(Qt::black, 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7.5, 7.5), QPointF(7.5, 3.5));
    p.drawLine(QPointF(7.5, 7.5), QPointF(10.5, 9));
}

void redCross(QPainter& p) {
    p.setPen(QPen(red, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 3), QPointF(12, 12));
    p.drawLine(QPointF(12, 3), QPointF(3, 12));
}

void checkMark(QPainter& p) {
    p.setPen(QPen(green, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(2, 8), QPointF(6, 12), QPointF(13, 3)}));
}

}  // namespace

TaskStateImages::TaskStateImages() {
    const auto set = [this](TaskState state, QPixmap image) { images_[static_cast<std::size_t>(state)] = image; };
    set(TaskState::waiting, picture(clockFace));
    set(TaskState::running, picture(arrowDown));
    set(TaskState::paused, picture(pauseBars));
    set(TaskState::finished, picture(checkMark));
    set(TaskState::failed, picture(redCross));
}

}  // namespace pagiro
