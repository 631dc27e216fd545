#pragma once
// A time box that takes typed digits after a click, as it does after Tab: a
// click selects the hours or the minutes under it, so the digits typed
// replace them. QTimeEdit only places the cursor there, where a digit would
// make "006:30", which it refuses without a sign.

#include <QTimeEdit>

namespace pagiro {

class TimeBox final : public QTimeEdit {
public:
    explicit TimeBox(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace pagiro
