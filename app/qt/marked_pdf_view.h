#pragma once
// A QPdfView that marks the search model's results on the page it shows
// (this Qt's QPdfView draws no search results itself) and zooms as a reader
// expects: by steps from what is shown, with Ctrl and the wheel, and back to
// the page's width.

#include <QPdfSearchModel>
#include <QPdfView>

namespace pagiro {

class MarkedPdfView final : public QPdfView {
public:
    explicit MarkedPdfView(QPdfSearchModel& results);

    void zoomIn();
    void zoomOut();
    void fitWidth();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The view's pixels to a point of the page shown, as QPdfView lays it.
    qreal scale(const QSizeF& points) const;
    void zoomBy(qreal step);

    QPdfSearchModel& results_;
};

}  // namespace pagiro
