/*
 * A dialog with the advice text above a read-only, fixed-width line edit that holds one command
 * line, plus a copy button and a Close button. The line is selected when the dialog opens and
 * again after each copy, so it can also be copied from the keyboard.
 */
#include "app/qt/cron_line_box.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QScreen>

namespace pagiro {

CronLineBox::CronLineBox(QWidget* parent, const QString& adviceText, const QString& lineText)
    : QDialog(parent), buttons(QDialogButtonBox::Close), layout_(this) {
    setWindowTitle(QStringLiteral("安装定时任务"));
    advice.setText(adviceText);
    advice.setWordWrap(true);
    line.setText(lineText);
    line.setReadOnly(true);
    line.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    line.setCursorPosition(0);
    // As wide as the line, up to most of the screen; beyond that it scrolls.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // With no screen the cap is 1200 pixels. Otherwise it is nine tenths of the available width,
    // e.g. 1728 on a screen 1920 wide.
    const int widest = screen ? screen->availableGeometry().width() * 9 / 10 : 1200;
    // The text's width plus 24 pixels, capped at widest.
    line.setMinimumWidth(std::min(QFontMetrics(line.font()).horizontalAdvance(lineText) + 24, widest));
    copyButton.setText(QStringLiteral("复制"));
    buttons.addButton(&copyButton, QDialogButtonBox::ActionRole);
    layout_.addWidget(&advice);
    layout_.addWidget(&line);
    layout_.addWidget(&buttons);
    connect(&copyButton, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(line.text());
        line.selectAll();
    });
    // The Close button's rejected signal closes the dialog.
    connect(&buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    line.selectAll();
}

}  // namespace pagiro
