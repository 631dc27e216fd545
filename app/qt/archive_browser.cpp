/*
 * Builds the archive page's widgets and layouts once, in the constructor, and turns the user's
 * picks into the class's own signals; the caller then fills the page through showDays, showStatus
 * and showPdfPage. The left column holds the calendar, its colour legend and the day's list. The
 * right column holds the search box above a vertical splitter of the hit list and, when built with
 * Qt PDF, a page viewer with zoom buttons and shortcuts. showDays recolours calendar dates from a
 * map keyed by yyyyMMdd strings. showPdfPage loads a file into the one document shared by the
 * viewer and its search model, so each call replaces the page shown before.
 */
#include "app/qt/archive_browser.h"

#include <QTextCharFormat>

#ifdef PAGIRO_HAVE_QT_PDF
#include <QPdfPageNavigator>
#endif

#include "app/qt/qt_text.h"
#include "pages/thumbnail.h"

namespace pagiro {

namespace {

// Each DayMark sets only a background colour. The legend built in the constructor repeats these
// three colours as inline styles, so a change here must be made there too.
QTextCharFormat markFormat(DayMark mark) {
    QTextCharFormat format;
    switch (mark) {
        case DayMark::complete:
            format.setBackground(QColor(0xb8, 0xe6, 0xb0));
            break;
        case DayMark::partial:
            format.setBackground(QColor(0xff, 0xe0, 0x8a));
            break;
        case DayMark::missing:
            format.setBackground(QColor(0xf4, 0xb4, 0xb4));
            break;
    }
    return format;
}

}  // namespace

// Each layout is given its widget in the initializer list: pageLayout this page, leftLayout left
// and rightLayout right. Widgets added to them below are placed inside those widgets.
ArchiveBrowser::ArchiveBrowser() : pageLayout(this), leftLayout(&left), rightLayout(&right) {
    // Month and day names as the rest of the window speaks.
    calendar.setLocale(QLocale(QLocale::Chinese, QLocale::China));
    calendar.setGridVisible(false);
    calendar.setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    legend.setText(QStringLiteral("<span style='background:#b8e6b0'>&nbsp;完整&nbsp;</span> "
                                  "<span style='background:#ffe08a'>&nbsp;不完整&nbsp;</span> "
                                  "<span style='background:#f4b4b4'>&nbsp;缺&nbsp;</span>"));
    dayList.setModel(&dayModel);
    // Half the thumbnail's size: enough to tell one page from another
    // beside the calendar's width.
    dayList.setIconSize(QSize(thumbnailWidth / 2, thumbnailWidth * 3 / 4));
    // Rows cannot be edited, so a double-click or Enter only emits activated, which opens the
    // entry.
    dayList.setEditTriggers(QAbstractItemView::NoEditTriggers);
    searchEdit.setPlaceholderText(QStringLiteral("搜索已保存版面的文字，回车"));
    searchEdit.setClearButtonEnabled(true);
    hitList.setModel(&hitModel);
    hitList.setEditTriggers(QAbstractItemView::NoEditTriggers);
    status.setTextInteractionFlags(Qt::TextSelectableByMouse);
    status.setWordWrap(false);

    leftLayout.setContentsMargins(0, 0, 0, 0);
    leftLayout.addWidget(&calendar);
    leftLayout.addWidget(&legend);
    leftLayout.addWidget(&dayList, 1);
    rightLayout.setContentsMargins(0, 0, 0, 0);
    rightLayout.addWidget(&searchEdit);
    hitsAndPage.addWidget(&hitList);
#ifdef PAGIRO_HAVE_QT_PDF
    // The search model and the viewer work on the same QPdfDocument, and the viewer was built on
    // pdfSearch, so the words it finds can be marked on the page shown.
    pdfSearch.setDocument(&pdf);
    pdfView.setDocument(&pdf);
    pdfView.setPageMode(QPdfView::PageMode::SinglePage);
    pdfView.setZoomMode(QPdfView::ZoomMode::FitToWidth);
    zoomLayout.setContentsMargins(0, 0, 0, 0);
    zoomLayout.addWidget(&zoomInButton);
    zoomLayout.addWidget(&zoomOutButton);
    zoomLayout.addWidget(&fitWidthButton);
    zoomLayout.addStretch(1);
    pageBoxLayout.setContentsMargins(0, 0, 0, 0);
    pageBoxLayout.setSpacing(2);
    pageBoxLayout.addLayout(&zoomLayout);
    pageBoxLayout.addWidget(&pdfView, 1);
    pageBox.setLayout(&pageBoxLayout);
    // Hidden until showPdfPage first loads a file, so until then the hit list has the whole right
    // side.
    pageBox.hide();
    hitsAndPage.addWidget(&pageBox);
    // Only the page box, at index 1 after hitList, gets a stretch factor, so extra height goes to
    // the page rather than the list.
    hitsAndPage.setStretchFactor(1, 3);
    // The shortcuts belong to this page and act only while focus is inside it, so the same keys
    // elsewhere in the window are left alone.
    for (QShortcut* key : {&zoomInKey, &zoomOutKey, &fitWidthKey}) key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(&zoomInButton, &QPushButton::clicked, &pdfView, &MarkedPdfView::zoomIn);
    connect(&zoomOutButton, &QPushButton::clicked, &pdfView, &MarkedPdfView::zoomOut);
    connect(&fitWidthButton, &QPushButton::clicked, &pdfView, &MarkedPdfView::fitWidth);
    connect(&zoomInKey, &QShortcut::activated, &pdfView, &MarkedPdfView::zoomIn);
    connect(&zoomOutKey, &QShortcut::activated, &pdfView, &MarkedPdfView::zoomOut);
    connect(&fitWidthKey, &QShortcut::activated, &pdfView, &MarkedPdfView::fitWidth);
#endif
    rightLayout.addWidget(&hitsAndPage, 1);
    // The window's opening size is the design's: the calendar gives way
    // rather than make the window taller.
    for (QWidget* yielding : std::initializer_list<QWidget*>{&columns, &left, &right, &calendar}) {
        // A 1×1 minimum overrides the widgets' natural minimum sizes, so the layouts may shrink
        // them below their size hints.
        yielding->setMinimumSize(1, 1);
    }
    columns.addWidget(&left);
    columns.addWidget(&right);
    // Both sides grow with the window, the viewer twice as fast: a wide
    // window is for reading the page, not for a wider list.
    columns.setStretchFactor(0, 1);
    columns.setStretchFactor(1, 2);
    // Neither column can be dragged down to nothing.
    columns.setChildrenCollapsible(false);
    pageLayout.setContentsMargins(4, 4, 4, 0);
    pageLayout.setSpacing(2);
    pageLayout.addWidget(&columns, 1);
    pageLayout.addWidget(&status);

    // selectionChanged also fires for setSelectedDate called from code, so choosing a date from
    // outside emits dayChosen as well.
    connect(&calendar, &QCalendarWidget::selectionChanged, this, [this] { emit dayChosen(calendar.selectedDate()); });
    // An invalid current index, as after a model reset, gives row -1, which the entry lookups turn
    // into no entry.
    connect(dayList.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) { emit entrySelected(index.row()); });
    connect(&dayList, &QListView::activated, this, [this](const QModelIndex& index) { emit entryOpened(index.row()); });
    connect(&searchEdit, &QLineEdit::returnPressed, this, [this] { emit searchRequested(searchEdit.text()); });
    connect(&hitList, &QListView::activated, this, [this](const QModelIndex& index) { emit hitChosen(index.row()); });
    // A single click chooses a hit too, not only a double-click or Enter.
    connect(&hitList, &QListView::clicked, this, [this](const QModelIndex& index) { emit hitChosen(index.row()); });
}

void ArchiveBrowser::showDays(const std::map<std::string, DayMark>& marks) {
    // A null QDate clears the format of every date at once; this is how days missing from the map
    // lose their mark before the new marks are set.
    calendar.setDateTextFormat(QDate(), QTextCharFormat());
    for (const auto& [date, mark] : marks) {
        // The map's string keys must be in yyyyMMdd form to land on a calendar day.
        calendar.setDateTextFormat(QDate::fromString(toQString(date), QStringLiteral("yyyyMMdd")), markFormat(mark));
    }
}

void ArchiveBrowser::showStatus(const QString& text) {
    status.setText(text);
    // The label does not wrap, so a long text may be cut at the window's edge; the tooltip shows
    // it whole.
    status.setToolTip(text);
}

// The page number is zero-based, since the day's list previews a PDF with page 0. Setting the
// search string makes pdfSearch look for the words in the newly loaded document.
bool ArchiveBrowser::showPdfPage([[maybe_unused]] const QString& file, [[maybe_unused]] int page,
                              [[maybe_unused]] const QString& words) {
#ifdef PAGIRO_HAVE_QT_PDF
    // A failed load returns before the box is shown, so the caller can open the file some other
    // way instead.
    if (pdf.load(file) != QPdfDocument::Error::None) return false;
    pageBox.show();
    pdfView.pageNavigator()->jump(page, QPointF(), 0);
    pdfSearch.setSearchString(words);
    return true;
#else
    // Without Qt PDF nothing is shown, and the caller gets the same answer as for a file that
    // fails to load.
    return false;
#endif
}

}  // namespace pagiro
