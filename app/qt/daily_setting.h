/*
 * Reads and writes the daily download choice under the daily/ keys of QSettings, with the time
 * stored as HH:mm text.
 */
#pragma once
// "每天自动下载": whether, when, and the viewer address it saves, remembered.

#include <QSettings>
#include <QString>
#include <QTime>

namespace pagiro {

struct DailySetting {
    bool on = false;
    // Kept when nothing is remembered, or when the remembered time does not parse.
    QTime time{6, 30};
    QString address;  // empty: none remembered
};

inline DailySetting chooseDaily(const QSettings& remembered) {
    DailySetting daily;
    daily.on = remembered.value("daily/on", false).toBool();
    // A missing or malformed value gives an invalid QTime, which leaves the default.
    const QTime time = QTime::fromString(remembered.value("daily/time").toString(), QStringLiteral("HH:mm"));
    if (time.isValid()) daily.time = time;
    daily.address = remembered.value("daily/address").toString();
    return daily;
}

inline void rememberDaily(QSettings& remembered, const DailySetting& daily) {
    remembered.setValue("daily/on", daily.on);
    remembered.setValue("daily/time", daily.time.toString(QStringLiteral("HH:mm")));
    remembered.setValue("daily/address", daily.address);
}

}  // namespace pagiro
