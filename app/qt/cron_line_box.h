#pragma once
// The crontab line of the daily run, shown whole on one line that scrolls
// rather than wraps, selected for copying, with a button that copies it.

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pagiro {

class CronLineBox : public QDialog {
public:
    CronLineBox(QWidget* parent, const QString& advice, const QString& line);

    QLabel advice;
    QLineEdit line;  // read-only
    QPushButton copyButton;  // "复制"
    QDialogButtonBox buttons;

private:
    QVBoxLayout layout_;
};

}  // namespace pagiro
