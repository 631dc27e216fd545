// The page "归档" and "每天自动下载" in the window as main() builds it: days
// marked from the records, a day's list, a search's hits, and the schedule
// set and remembered from the tick box.

#include <gtest/gtest.h>

#ifdef PAGIRO_HAVE_QT_PDF
#include <QPdfPageNavigator>
#endif
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QScreen>
#include <QWheelEvent>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "../../archive/archive_fixture.h"
#include "app/qt/daily_setting.h"
#include "app/qt/qt_text.h"
#include "app/qt/window_program.h"
#include "qt_test_application.h"

namespace pagiro {
namespace {

namespace fs = std::filesystem;

// Each test gets a temporary folder holding the saved papers, a thumbnail cache and its own
// settings file, and a window program started over them. The folder holds a whole edition on 10
// December, a partial one on 12 December and a damaged record.
struct ArchiveWindow : ::testing::Test {
    ArchiveWindow() {
        // Thumbnails go to a cache of the test's own, not the user's.
        if (const char* cache = std::getenv("XDG_CACHE_HOME")) cacheHome = cache;
        // The overwrite flag 1 replaces any value the user has; the old one is kept to be put back
        // in the destructor.
        setenv("XDG_CACHE_HOME", root.filePath(QStringLiteral("cache")).toUtf8().constData(), 1);
        // 10 Dec whole, 12 Dec part of it, and a folder whose record is damaged.
        EditionRecord whole = test::recordOf("tsn", "20261210", "A", "要闻", 1, 1);
        whole.pageImages = {1};
        whole.texts = {1};
        whole.sectionPdf = {1};  // whole: its PDF as well
        test::writeSection(save(), "要闻_20261210", whole, {{1, "今年春耕比往年早"}});
        // Only page 1 of this record gets an image and a text, so page 2 is listed later as
        // missing ("A002（缺）").
        EditionRecord part = test::recordOf("tsn", "20261212", "A", "要闻", 1, 2);
        part.pageImages = {1};
        part.texts = {1};
        test::writeSection(save(), "要闻", part, {{1, "春耕又到了"}});
        // The damaged record's folder name must turn up in the page's status line.
        test::writeFile(OutputLayout::recordFile(save() / "坏的"), "not a record");

        AppSettings settings;
        settings.site = *parseOrigin("http://127.0.0.1:1");
        settings.outputFolder = save();
        // The program reads and writes only the settings file inside the temporary folder.
        program = std::make_unique<WindowProgram>(remembered, settings);
        program->start();
    }
    ~ArchiveWindow() override {
        // Puts XDG_CACHE_HOME back as it was, or unsets it if it was unset before the test.
        if (cacheHome) {
            setenv("XDG_CACHE_HOME", cacheHome->c_str(), 1);
        } else {
            unsetenv("XDG_CACHE_HOME");
        }
    }
    fs::path save() const { return pathFromQString(root.path()) / "papers"; }
    MainWindow& window() { return program->ui().window(); }
    // True once the archive has stopped being busy; false if waiting gives up first, which the
    // tests assert against.
    bool settled() {
        return test::processEventsUntil([&] { return !program->archive().busy(); });
    }

    std::optional<std::string> cacheHome;
    // Declaration order matters here: root exists before remembered uses its path, and program is
    // destroyed first, while its settings file and folder still exist.
    QTemporaryDir root;
    QSettings remembered{root.filePath(QStringLiteral("pagiro.ini")), QSettings::IniFormat};
    std::unique_ptr<WindowProgram> program;
};

TEST_F(ArchiveWindow, MarksTheDaysListsADayAndSaysWhatItCouldNotRead) {
    ArchiveBrowser& page = window().archiveTab;
    window().tabs.setCurrentIndex(archivePage);
    ASSERT_TRUE(settled());
    // Reads the background brush the calendar keeps for a day of December 2026.
    const auto background = [&](int day) { return page.calendar.dateTextFormat(QDate(2026, 12, day)).background(); };
    EXPECT_NE(background(10), background(12)) << "whole and partial differ";
    EXPECT_NE(background(11), background(10));
    EXPECT_NE(background(11), background(12));
    EXPECT_EQ(background(11), background(13)) << "both missing";
    // An empty brush means the day is unmarked; 9 December comes before the first saved edition.
    EXPECT_EQ(background(9), QBrush()) << "nothing before the first edition";
    EXPECT_TRUE(page.status.text().contains(QStringLiteral("坏的"))) << toUtf8(page.status.text());
    EXPECT_EQ(page.calendar.selectedDate(), QDate(2026, 12, 12)) << "opens on the newest paper";
    page.calendar.setSelectedDate(QDate(2026, 12, 11));
    // An empty day such as 11 December lists no rows at all.
    EXPECT_EQ(page.dayModel.rowCount(), 0);

    page.calendar.setSelectedDate(QDate(2026, 12, 12));
    // The three rows are the section, page 1, and the missing page 2.
    ASSERT_EQ(page.dayModel.rowCount(), 3);
    EXPECT_EQ(page.dayModel.entry(2)->label, "A002（缺）");
    EXPECT_EQ(page.dayModel.entry(1)->file, save() / "要闻" / "1.png");
}

// 12 Dec is the only day partly saved: its colour is seen only if the
// chosen day keeps its mark.
TEST_F(ArchiveWindow, TheChosenDayKeepsItsMark) {
    ArchiveBrowser& page = window().archiveTab;
    window().tabs.setCurrentIndex(archivePage);
    ASSERT_TRUE(settled());
    // A definite size, so the calendar draws its day cells when grabbed.
    page.calendar.resize(400, 300);
    const QColor partial = page.calendar.dateTextFormat(QDate(2026, 12, 12)).background().color();
    // Grabs the calendar and looks at every pixel for the exact colour the partial day is marked
    // with.
    const auto markSeen = [&] {
        const QImage shot = page.calendar.grab().toImage();
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (shot.pixelColor(x, y) == partial) return true;
            }
        }
        return false;
    };
    page.calendar.setSelectedDate(QDate(2026, 12, 10));
    ASSERT_TRUE(markSeen()) << "not chosen";
    page.calendar.setSelectedDate(QDate(2026, 12, 12));
    EXPECT_TRUE(markSeen()) << "chosen";
}

TEST_F(ArchiveWindow, TheChosenDaysPagesGetTheirThumbnailsAsTheyAreMadeElsewhere) {
    // 12 Dec: page 1 a picture, page 2 missing; 10 Dec's page 1 no picture at all.
    QImage picture(700, 1000, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    ASSERT_TRUE(picture.save(pathToQString(save() / "要闻" / "1.png")));
    ArchiveBrowser& page = window().archiveTab;
    const auto icon = [&](int row) { return page.dayModel.data(page.dayModel.index(row), Qt::DecorationRole); };
    window().tabs.setCurrentIndex(archivePage);
    ASSERT_TRUE(settled());
    page.calendar.setSelectedDate(QDate(2026, 12, 10));
    ASSERT_TRUE(settled());
    // The fixture's page image for 10 December was not written as a picture, so it gets no icon.
    EXPECT_FALSE(icon(1).isValid()) << "a page image that is no picture shows none";

    page.calendar.setSelectedDate(QDate(2026, 12, 12));
    ASSERT_EQ(page.dayModel.rowCount(), 3);
    EXPECT_FALSE(icon(1).isValid()) << "the list is shown before any thumbnail is made";
    // Thumbnails arrive after the list is shown, so the test polls for up to 30 seconds.
    ASSERT_TRUE(test::processEventsUntil([&] { return icon(1).isValid(); }, std::chrono::seconds(30)));
    const QPixmap thumbnail = icon(1).value<QPixmap>();
    EXPECT_EQ(thumbnail.width(), 160);
    EXPECT_EQ(thumbnail.height(), 229);
    // The point (80, 100) lies inside the thumbnail, so it must carry the picture's colour.
    EXPECT_EQ(thumbnail.toImage().pixelColor(80, 100), QColor(Qt::darkRed));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(icon(0).isValid()) << "the section";
    EXPECT_FALSE(icon(2).isValid()) << "the missing page";
    // The thumbnails are cached under the redirected cache folder from the fixture.
    EXPECT_FALSE(fs::is_empty(pathFromQString(root.filePath(QStringLiteral("cache/pagiro/thumbnails")))));
}

// The list and the viewer share the window's width, and the share the user
// set is the one the next window opens with.
TEST_F(ArchiveWindow, TheColumnsFollowTheWindowAndAreRemembered) {
    window().tabs.setCurrentIndex(archivePage);
    const auto sizes = [&] { return window().archiveTab.columns.sizes(); };
    window().resize(900, 700);
    // Waits until the splitter has been laid out narrower than the 900-wide window, before taking
    // its sizes.
    ASSERT_TRUE(test::processEventsUntil([&] { return window().archiveTab.columns.width() < 900; }));
    const QList<int> narrow = sizes();
    window().resize(1600, 700);
    ASSERT_TRUE(test::processEventsUntil([&] { return sizes() != narrow; }));
    const QList<int> wide = sizes();
    EXPECT_GT(wide[0], narrow[0] + 100) << "the list widens with the window";
    EXPECT_GT(wide[1], narrow[1] + 200);

    // setSizes does not emit splitterMoved, so the signal is sent by hand for the program to see
    // and store the share.
    window().archiveTab.columns.setSizes({700, 880});
    const QList<int> chosen = sizes();
    emit window().archiveTab.columns.splitterMoved(chosen[0], 1);
    // Destroying the program and building a new one over the same settings file stands for the
    // next window.
    program.reset();
    AppSettings settings;
    settings.site = *parseOrigin("http://127.0.0.1:1");
    settings.outputFolder = save();
    program = std::make_unique<WindowProgram>(remembered, settings);
    program->start();
    window().resize(1600, 700);
    window().tabs.setCurrentIndex(archivePage);
    // Waits until the remembered share has been applied, making the list wider than half the
    // viewer; ±20 pixels allows for the layout.
    ASSERT_TRUE(test::processEventsUntil([&] { return sizes()[0] > sizes()[1] / 2; }));
    EXPECT_NEAR(sizes()[0], chosen[0], 20);
    ASSERT_TRUE(settled());
}

TEST_F(ArchiveWindow, SearchListsTheHitsNewestFirst) {
    ArchiveBrowser& page = window().archiveTab;
    window().tabs.setCurrentIndex(archivePage);
    ASSERT_TRUE(settled());
    page.searchEdit.setText(QStringLiteral("春耕"));
    emit page.searchEdit.returnPressed();
    // Both saved editions contain the word, so there are two hits, and the hit from 12 December
    // comes first.
    ASSERT_TRUE(test::processEventsUntil([&] { return page.hitModel.rowCount() == 2; }));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(page.hitModel.data(page.hitModel.index(0), Qt::DisplayRole)
                    .toString()
                    .startsWith(QStringLiteral("2026-12-12 要闻 A001：")));
    EXPECT_TRUE(page.status.text().startsWith(QStringLiteral("找到 2 页"))) << toUtf8(page.status.text());
}

// A page of hits at a time: a last row "更多…" brings the next page, and a
// new search stops the one before it.
TEST_F(ArchiveWindow, MoreBringsTheNextPageOfHits) {
    // One section on 11 December has 60 pages, each with the word, so there are more hits than one
    // page of results holds.
    EditionRecord many = test::recordOf("tsn", "20261211", "B", "国内", 1, 60);
    std::map<int, std::string> texts;
    for (int page = 1; page <= 60; ++page) {
        many.pageImages.insert(page);
        many.texts.insert(page);
        texts[page] = "秋收第" + std::to_string(page) + "页";
    }
    test::writeSection(save(), "国内", many, texts);
    ArchiveBrowser& page = window().archiveTab;
    window().tabs.setCurrentIndex(archivePage);
    ASSERT_TRUE(settled());
    page.searchEdit.setText(QStringLiteral("春耕"));
    emit page.searchEdit.returnPressed();
    page.searchEdit.setText(QStringLiteral("秋收"));
    // A second search starts before the first is finished; only its hits may end up in the list.
    emit page.searchEdit.returnPressed();
    ASSERT_TRUE(settled());
    // 50 hits plus the "更多…" row.
    ASSERT_EQ(page.hitModel.rowCount(), 51);
    EXPECT_EQ(page.hitModel.data(page.hitModel.index(50), Qt::DisplayRole).toString(), QStringLiteral("更多…"));
    EXPECT_EQ(page.hitModel.hit(0)->page, 1);
    EXPECT_TRUE(page.status.text().startsWith(QStringLiteral("已列出最新的 50 页"))) << toUtf8(page.status.text());

    // Choosing the "更多…" row at index 50 brings the remaining 10, for 60 hits and no more row.
    emit page.hitChosen(50);
    ASSERT_TRUE(test::processEventsUntil([&] { return page.hitModel.rowCount() == 60; }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(page.hitModel.hit(59)->page, 60);
    EXPECT_FALSE(page.hitModel.isMore(59));
    EXPECT_TRUE(page.status.text().startsWith(QStringLiteral("找到 60 页"))) << toUtf8(page.status.text());
}

#ifdef PAGIRO_HAVE_QT_PDF
// A section PDF whose second page holds the words as text, as a PDF with a
// text layer does.
TEST_F(ArchiveWindow, AHitShowsItsPageOfTheSectionPdfWithTheWordsFound) {
    EditionRecord b = test::recordOf("tsn", "20261212", "B", "国内", 1, 2);
    b.pageImages = {1, 2};
    // Only page 2 has text, so a search finds one hit, on page 2.
    b.texts = {2};
    b.sectionPdf = {1, 2};
    test::writeSection(save(), "国内", b, {{2, "秋收在望"}});
    {
        QPdfWriter writer(pathToQString(save() / "国内.pdf"));
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 24));
        painter.drawText(QPointF(500, 800), QStringLiteral("第一页"));
        writer.newPage();
        painter.drawText(QPointF(500, 800), QStringLiteral("秋收在望"));
    }
    ArchiveBrowser& page = window().archiveTab;
    window().tabs.setCurrentIndex(archivePage);
    ASSERT_TRUE(settled());
    page.searchEdit.setText(QStringLiteral("秋收"));
    emit page.searchEdit.returnPressed();
    ASSERT_TRUE(test::processEventsUntil([&] { return page.hitModel.rowCount() == 1; }));

    emit page.hitChosen(0);
    EXPECT_FALSE(page.pageBox.isHidden());
    // The navigator counts pages from 0, so page 2 of the section is 1.
    EXPECT_EQ(page.pdfView.pageNavigator()->currentPage(), 1);
    EXPECT_TRUE(test::processEventsUntil([&] { return !page.pdfSearch.resultsOnPage(1).isEmpty(); }))
        << "the words are found on the page shown, to be marked there";
    // The words are searched for in the PDF itself and found only on its second page, none on its
    // first.
    EXPECT_TRUE(page.pdfSearch.resultsOnPage(0).isEmpty());
}

// A section's row in the day's list shows its PDF in the viewer.
TEST_F(ArchiveWindow, ASectionChosenInTheDaysListShowsItsPdf) {
    ArchiveBrowser& page = window().archiveTab;
    window().tabs.setCurrentIndex(archivePage);
    ASSERT_TRUE(settled());
    page.calendar.setSelectedDate(QDate(2026, 12, 10));
    ASSERT_TRUE(settled());
    // Row 0 of 10 December is the section's PDF; the record only names it, so a real PDF is
    // written at its path next.
    ASSERT_EQ(page.dayModel.entry(0)->kind, DayEntry::Kind::sectionPdf);
    {
        QPdfWriter writer(pathToQString(*page.dayModel.entry(0)->file));
        QPainter painter(&writer);
        painter.drawText(QPointF(500, 800), QStringLiteral("page"));
    }
    // Nothing is shown until a row is chosen.
    EXPECT_TRUE(page.pageBox.isHidden());
    page.dayList.setCurrentIndex(page.dayModel.index(1));
    EXPECT_TRUE(page.pageBox.isHidden()) << "a page image is not a PDF";
    page.dayList.setCurrentIndex(page.dayModel.index(0));
    EXPECT_FALSE(page.pageBox.isHidden());
    EXPECT_EQ(page.pdf.status(), QPdfDocument::Status::Ready);
}

// Zoom steps go from what is seen, whether fitted or zoomed, by button, key
// or Ctrl and the wheel; "适合宽度" fits the page's width again.
TEST_F(ArchiveWindow, ThePageShownFitsItsWidthAndZooms) {
    {
        QPdfWriter writer(pathToQString(save() / "页.pdf"));
        QPainter painter(&writer);
        painter.drawText(QPointF(500, 800), QStringLiteral("page"));
    }
    ArchiveBrowser& page = window().archiveTab;
    window().resize(1280, 800);
    window().tabs.setCurrentIndex(archivePage);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(page.showPdfPage(pathToQString(save() / "页.pdf"), 0, QString()));
    MarkedPdfView& view = page.pdfView;
    // A page is opened fitted to its width.
    EXPECT_EQ(view.zoomMode(), QPdfView::ZoomMode::FitToWidth);
    // Runs one zoom step, checks that it leaves fit mode for a custom zoom, and returns the ratio
    // of the zoom factor after the step to the one before it.
    const auto zoomed = [&](auto&& step) {
        const qreal before = view.zoomFactor();
        step();
        EXPECT_EQ(view.zoomMode(), QPdfView::ZoomMode::Custom);
        return view.zoomFactor() / before;
    };
    // Setting a factor of 1 while in fit mode does not change where the next step starts: it
    // starts from the fitted zoom.
    view.setZoomFactor(1);
    page.zoomInButton.click();
    const QMargins margins = view.documentMargins();
    // The fitted factor is the viewport width less the margins, divided by the page width in
    // points, then divided by logical dots per inch over 72.
    const qreal fitted = (view.viewport()->width() - margins.left() - margins.right()) / page.pdf.pagePointSize(0).width() /
                         (QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0);
    EXPECT_NEAR(view.zoomFactor(), fitted * 1.25, 0.02) << "the first step is from the fitted page";
    EXPECT_NEAR(zoomed([&] { page.zoomInButton.click(); }), 1.25, 0.01);
    // Each step zooms in by 1.25 or out by 0.8, whether by button, key or wheel.
    EXPECT_NEAR(zoomed([&] { page.zoomOutButton.click(); }), 0.8, 0.01);
    EXPECT_NEAR(zoomed([&] { page.zoomOutKey.activated(); }), 0.8, 0.01);
    EXPECT_NEAR(zoomed([&] {
                    // An angle delta of 120 is one wheel notch; held with Ctrl, it counts as one
                    // zoom-in step.
                    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton,
                                      Qt::ControlModifier, Qt::NoScrollPhase, false);
                    QCoreApplication::sendEvent(view.viewport(), &wheel);
                }),
                1.25, 0.01);
    page.fitWidthButton.click();
    EXPECT_EQ(view.zoomMode(), QPdfView::ZoomMode::FitToWidth);
    page.zoomInKey.activated();
    // After a zoom-in by key, the fit-width key returns the view to fit mode.
    page.fitWidthKey.activated();
    EXPECT_EQ(view.zoomMode(), QPdfView::ZoomMode::FitToWidth);
}
#endif

TEST_F(ArchiveWindow, TheDailyTickBoxSetsTheScheduleAndIsRemembered) {
    window().urlEdit.setText(QStringLiteral("http://127.0.0.1:1/cgi-bin/view.cgi?pub=tsn"));
    window().dailyTime.setTime(QTime(5, 45));
    window().dailyCheck.setChecked(true);
    // The schedule's settings are read straight after the tick, with no event processing in
    // between.
    const ScheduleSettings& set = program->schedule().settings();
    EXPECT_TRUE(set.enabled);
    // 05:45 is 345 minutes past midnight.
    EXPECT_EQ(set.timeOfDay, std::chrono::minutes(5 * 60 + 45));
    EXPECT_EQ(set.viewerAddress, "http://127.0.0.1:1/cgi-bin/view.cgi?pub=tsn");
    // Beside the box and in its tip: when the run comes next.
    const QString status = window().dailyStatus.fullText();
    EXPECT_TRUE(status.startsWith(QStringLiteral("下次：")) && status.contains(QStringLiteral("05:45"))) << status.toStdString();
    EXPECT_TRUE(window().dailyCheck.toolTip().endsWith(status));
    // Reads back the daily setting from the remembered settings file, as the next window would
    // find it.
    const DailySetting daily = chooseDaily(remembered);
    EXPECT_TRUE(daily.on);
    EXPECT_EQ(daily.time, QTime(5, 45));
    EXPECT_EQ(daily.address, QStringLiteral("http://127.0.0.1:1/cgi-bin/view.cgi?pub=tsn"));
}

}  // namespace
}  // namespace pagiro
