/*
 * Lays out two tick boxes and a day count in one row, and turns any user change into a single
 * chosen signal that carries all three values. The show method sets all three from stored values
 * with signals blocked, so loading them never echoes back as a choice.
 */
#include "app/qt/disk_keeping_box.h"

#include <QSignalBlocker>

#include "app/disk_keeper.h"

namespace pagiro {

DiskKeepingBox::DiskKeepingBox() : layout(this) {
    pdfOnlyBox.setText(QStringLiteral("只保留 PDF"));
    pdfOnlyBox.setToolTip(QStringLiteral("整期或版面下载完整后，页面图像和 PDF 核对无误的页，其图块移到回收站"));
    keepDaysBox.setText(QStringLiteral("保留"));
    keepDaysBox.setToolTip(QStringLiteral("启动时和每天一次，把早于这么多天、每页都在核对无误的 PDF 中的整期移到回收站"));
    // The bounds come from disk_keeper.h. They are the same ones chooseDiskKeeping clamps a
    // remembered number into, so a stored value always fits the box.
    daysBox.setRange(minKeepDays, maxKeepDays);
    daysBox.setValue(30);
    daysBox.setSuffix(QStringLiteral(" 天"));
    daysBox.setToolTip(keepDaysBox.toolTip());
    layout.setContentsMargins(0, 0, 0, 0);
    layout.setSpacing(4);
    layout.addWidget(&pdfOnlyBox);
    layout.addSpacing(16);
    layout.addWidget(&keepDaysBox);
    layout.addWidget(&daysBox);
    layout.addStretch(1);
    const auto tell = [this] { emit chosen(pdfOnlyBox.isChecked(), keepDaysBox.isChecked(), daysBox.value()); };
    connect(&pdfOnlyBox, &QCheckBox::toggled, this, tell);
    connect(&keepDaysBox, &QCheckBox::toggled, this, tell);
    // The box uses editingFinished rather than valueChanged, so the days are reported once Enter
    // is pressed or the box loses focus, not at each typed digit.
    connect(&daysBox, &QSpinBox::editingFinished, this, tell);
}

void DiskKeepingBox::show(bool pdfOnly, bool keepDays, int days) {
    // Without these blockers the setters below would fire tell, and chosen would go out as if the
    // user had picked the remembered values.
    const QSignalBlocker quietPdf(pdfOnlyBox);
    const QSignalBlocker quietKeep(keepDaysBox);
    const QSignalBlocker quietDays(daysBox);
    pdfOnlyBox.setChecked(pdfOnly);
    keepDaysBox.setChecked(keepDays);
    daysBox.setValue(days);
}

}  // namespace pagiro
