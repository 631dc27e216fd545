#include "app/qt/marked_pdf_view.h"

#include <algorithm>

#include <QGuiApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfLink>
#include <QPdfPageNavigator>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

namespace pagiro {

namespace {

constexpr qreal zoomStep = 1.25;

// QPdfView's own pixels to a point at zoom factor 1.
qreal screenResolution() { return QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0; }

}  // namespace

MarkedPdfView::MarkedPdfView(QPdfSearchModel& results) : results_(results) {
    // Results come in as the model searches, page by page.
    const auto repaint = [this] { viewport()->update(); };
    connect(&results_, &QAbstractItemModel::modelReset, this, repaint);
    connect(&results_, &QAbstractItemModel::rowsInserted, this, repaint);
    connect(&results_, &QAbstractItemModel::dataChanged, this, repaint);
    connect(&results_, &QAbstractItemModel::layoutChanged, this, repaint);
}

void MarkedPdfView::zoomIn() { zoomBy(zoomStep); }
void MarkedPdfView::zoomOut() { zoomBy(1 / zoomStep); }
void MarkedPdfView::fitWidth() { setZoomMode(ZoomMode::FitToWidth); }

void MarkedPdfView::zoomBy(qreal step) {
    // A step from what is seen, whether it was fitted or zoomed.
    qreal factor = zoomFactor();
    if (zoomMode() != ZoomMode::Custom && document() && document()->status() == QPdfDocument::Status::Ready) {
        const QSizeF points = document()->pagePointSize(pageNavigator()->currentPage());
        if (!points.isEmpty()) factor = scale(points) / screenResolution();
    }
    setZoomMode(ZoomMode::Custom);
    setZoomFactor(std::clamp(factor * step, 0.1, 10.0));
}

void MarkedPdfView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QPdfView::wheelEvent(event);
        return;
    }
    const int delta = event->angleDelta().y();
    if (delta > 0) zoomIn();
    if (delta < 0) zoomOut();
    event->accept();
}

qreal MarkedPdfView::scale(const QSizeF& points) const {
    const QMargins margins = documentMargins();
    switch (zoomMode()) {
        case ZoomMode::FitInView: {
            const QSize room = viewport()->size() - QSize(margins.left() + margins.right(), pageSpacing());
            return points.scaled(QSizeF(room), Qt::KeepAspectRatio).width() / points.width();
        }
        case ZoomMode::FitToWidth:
            return (viewport()->width() - margins.left() - margins.right()) / points.width();
        case ZoomMode::Custom:
            break;
    }
    return zoomFactor() * screenResolution();
}

void MarkedPdfView::paintEvent(QPaintEvent* event) {
    QPdfView::paintEvent(event);
    if (!document() || document()->status() != QPdfDocument::Status::Ready) return;
    const int page = pageNavigator()->currentPage();
    const QSizeF points = document()->pagePointSize(page);
    if (points.isEmpty() || pageMode() != PageMode::SinglePage) return;
    // Where QPdfView puts the page: centred across the viewport, below the
    // top margin.
    const QMargins margins = documentMargins();
    const qreal shown = scale(points);
    const qreal width = points.width() * shown;
    const qreal left = (std::max(width + margins.left() + margins.right(), qreal(viewport()->width())) - width) / 2 -
                       horizontalScrollBar()->value();
    const qreal top = margins.top() - verticalScrollBar()->value();

    // Filled, as readers mark what was found: a box the eye finds at once.
    QPainter painter(viewport());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 170, 0, 110));
    // A recognised text layer's glyphs can be flat, their box a line along
    // the baseline: the mark is at least as tall as a square character.
    const qreal characters = std::max<qsizetype>(1, results_.searchString().size());
    for (const QPdfLink& link : results_.resultsOnPage(page)) {
        for (const QRectF& box : link.rectangles()) {
            const qreal height = std::max(box.height(), box.width() / characters);
            painter.drawRect(QRectF(left + box.x() * shown, top + (box.bottom() - height) * shown, box.width() * shown,
                                    height * shown));
        }
    }
}

}  // namespace pagiro
