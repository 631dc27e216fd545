#include "app/qt/marked_pdf_view.h"

#include <algorithm>

#include <QPainter>
#include <QPdfDocument>
#include <QPdfLink>
#include <QPdfPageNavigator>
#include <QScrollBar>

namespace pagiro {

MarkedPdfView::MarkedPdfView(QPdfSearchModel& results) : results_(results) {
    // Results come in as the model searches, page by page.
    const auto repaint = [this] { viewport()->update(); };
    connect(&results_, &QAbstractItemModel::modelReset, this, repaint);
    connect(&results_, &QAbstractItemModel::rowsInserted, this, repaint);
    connect(&results_, &QAbstractItemModel::dataChanged, this, repaint);
    connect(&results_, &QAbstractItemModel::layoutChanged, this, repaint);
}

void MarkedPdfView::paintEvent(QPaintEvent* event) {
    QPdfView::paintEvent(event);
    if (!document() || document()->status() != QPdfDocument::Status::Ready) return;
    const int page = pageNavigator()->currentPage();
    const QSizeF points = document()->pagePointSize(page);
    if (points.isEmpty() || pageMode() != PageMode::SinglePage || zoomMode() != ZoomMode::FitInView) return;
    // Where QPdfView puts a page it fits in the view: scaled into the
    // viewport less the margins, centred across it, below the top margin.
    const QMargins margins = documentMargins();
    const QSize room = viewport()->size() - QSize(margins.left() + margins.right(), pageSpacing());
    const QSizeF shown = points.scaled(QSizeF(room), Qt::KeepAspectRatio);
    const qreal scale = shown.width() / points.width();
    const qreal left =
        (std::max(shown.width() + margins.left() + margins.right(), qreal(viewport()->width())) - shown.width()) / 2 -
        horizontalScrollBar()->value();
    const qreal top = margins.top() - verticalScrollBar()->value();

    QPainter painter(viewport());
    painter.setPen(QPen(QColor(230, 120, 0), 2));
    painter.setBrush(QColor(255, 200, 0, 90));
    for (const QPdfLink& link : results_.resultsOnPage(page)) {
        for (const QRectF& box : link.rectangles()) {
            painter.drawRect(QRectF(left + box.x() * scale, top + box.y() * scale, box.width() * scale,
                                    box.height() * scale));
        }
    }
}

}  // namespace pagiro
