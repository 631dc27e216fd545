#pragma once
// The page "归档": a calendar whose days say what is saved, the chosen day's
// papers, sections and pages, a search box over the saved pages' text with
// its hits, and, with Qt PDF, the page of a hit shown inside the window. It
// shows what it is given and says what the user picked.

#include <map>
#include <string>

#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>

#ifdef PAGIRO_HAVE_QT_PDF
#include <QPdfDocument>
#include <QPdfSearchModel>
#include "app/qt/marked_pdf_view.h"
#endif

#include "app/archive_days.h"
#include "app/qt/archive_models.h"
#include "app/qt/marked_calendar.h"

namespace pagiro {

class ArchiveBrowser final : public QWidget {
    Q_OBJECT
public:
    ArchiveBrowser();

    // Marks the calendar's days; days not given lose their mark.
    void showDays(const std::map<std::string, DayMark>& marks);
    void showStatus(const QString& text);
    // The page of the PDF, with words marked where the PDF has them as text.
    // False without Qt PDF, or when the file does not load.
    bool showPdfPage(const QString& file, int page, const QString& words);

    DayModel dayModel;
    HitModel hitModel;

    QSplitter columns{Qt::Horizontal};
    QWidget left;
    QWidget right;
    MarkedCalendar calendar;
    QLabel legend;
    QListView dayList;
    QLineEdit searchEdit;
    QSplitter hitsAndPage{Qt::Vertical};
    QListView hitList;
    QLabel status;
#ifdef PAGIRO_HAVE_QT_PDF
    QPdfDocument pdf;
    QPdfSearchModel pdfSearch;
    QWidget pageBox;  // the page and its zoom
    MarkedPdfView pdfView{pdfSearch};
    QPushButton zoomInButton{QStringLiteral("放大")};
    QPushButton zoomOutButton{QStringLiteral("缩小")};
    QPushButton fitWidthButton{QStringLiteral("适合宽度")};
    QShortcut zoomInKey{QKeySequence::ZoomIn, this};
    QShortcut zoomOutKey{QKeySequence::ZoomOut, this};
    QShortcut fitWidthKey{QKeySequence(Qt::CTRL | Qt::Key_0), this};
    QVBoxLayout pageBoxLayout;
    QHBoxLayout zoomLayout;
#endif
    // Last, so they go first.
    QVBoxLayout pageLayout;
    QVBoxLayout leftLayout;
    QVBoxLayout rightLayout;

signals:
    void dayChosen(const QDate& day);
    void entryOpened(int row);
    void entrySelected(int row);
    void searchRequested(const QString& words);
    void hitChosen(int row);
};

}  // namespace pagiro
