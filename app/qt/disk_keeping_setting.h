#pragma once
// "只保留 PDF" and "保留 N 天": both off unless the user turned them on, and the
// number of days, remembered.

#include <algorithm>

#include <QSettings>

#include "app/disk_keeper.h"

namespace pagiro {

struct DiskKeepingSetting {
    bool pdfOnly = false;
    bool keepDays = false;
    int days = 30;

    DiskKeeping keeping() const {
        DiskKeeping keeping;
        keeping.pdfOnly = pdfOnly;
        if (keepDays) keeping.days = days;
        return keeping;
    }
};

inline DiskKeepingSetting chooseDiskKeeping(const QSettings& remembered) {
    DiskKeepingSetting setting;
    setting.pdfOnly = remembered.value("keep/pdfOnly", false).toBool();
    setting.keepDays = remembered.value("keep/keepDays", false).toBool();
    // A hand-edited number is brought into range rather than trusted.
    setting.days = std::clamp(remembered.value("keep/days", setting.days).toInt(), minKeepDays, maxKeepDays);
    return setting;
}

inline void rememberDiskKeeping(QSettings& remembered, const DiskKeepingSetting& setting) {
    remembered.setValue("keep/pdfOnly", setting.pdfOnly);
    remembered.setValue("keep/keepDays", setting.keepDays);
    remembered.setValue("keep/days", setting.days);
}

}  // namespace pagiro
