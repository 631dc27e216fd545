#pragma once
// One page of `tabs` whose controls are placed in the tab control's own
// coordinates, as the window's layout gives them, whatever room the style
// leaves for the tab strip.

#include <utility>
#include <vector>

#include <QRect>
#include <QWidget>

namespace pagiro {

class TabPage final : public QWidget {
    Q_OBJECT
public:
    explicit TabPage(QWidget& tabControl);
    // rect: left, top, width, height relative to the tab control.
    void place(QWidget& control, const QRect& rect);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void arrange();

    QWidget& tabControl_;
    std::vector<std::pair<QWidget*, QRect>> placed_;
};

}  // namespace pagiro
