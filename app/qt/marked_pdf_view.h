#pragma once
// A QPdfView that marks the search model's results on the page it shows:
// this Qt's QPdfView shows pages but draws no search results itself.

#include <QPdfSearchModel>
#include <QPdfView>

namespace pagiro {

class MarkedPdfView final : public QPdfView {
public:
    explicit MarkedPdfView(QPdfSearchModel& results);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPdfSearchModel& results_;
};

}  // namespace pagiro
