#pragma once
// "只保留 PDF" and "保留 N 天": what the save folder keeps, as tick boxes and
// the number of days. It holds no logic; what is ticked comes as chosen.

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QWidget>

namespace pagiro {

class DiskKeepingBox final : public QWidget {
    Q_OBJECT
public:
    DiskKeepingBox();

    // As remembered, without telling chosen.
    void show(bool pdfOnly, bool keepDays, int days);

    QCheckBox pdfOnlyBox;   // "只保留 PDF"
    QCheckBox keepDaysBox;  // "保留"
    QSpinBox daysBox;       // "N 天"
    QHBoxLayout layout;     // last: goes first, leaving its widgets alone

signals:
    void chosen(bool pdfOnly, bool keepDays, int days);
};

}  // namespace pagiro
