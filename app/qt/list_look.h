#pragma once
// What the two lists share in their look: white cells, their own text colour,
// left-aligned headers.

#include <QBrush>
#include <QColor>
#include <QVariant>

namespace pagiro {

inline const QColor sectionTextColour(0, 0, 255);
inline const QColor taskTextColour(88, 48, 224);

// The colour roles of every cell; an empty QVariant for the other roles.
inline QVariant cellColour(int role, const QColor& text) {
    if (role == Qt::ForegroundRole) return QBrush(text);
    if (role == Qt::BackgroundRole) return QBrush(Qt::white);
    return {};
}

inline QVariant headerAlignment() { return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter); }

}  // namespace pagiro
