#pragma once
// A one-line label for texts of any length: what does not fit is cut with
// "…" in the middle, the whole text is its tooltip, and a long text never
// asks for more room than the layout gives by stretch (a QLabel's minimum
// width is its whole text, which widens the window).

#include <QLabel>
#include <QString>

namespace pagiro {

class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The whole text; text() is what is shown of it.
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString full_;
};

}  // namespace pagiro
