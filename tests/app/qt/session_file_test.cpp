// The window's session file: written whole, read back, and a file that
// cannot be read is set aside with a message instead of failing the start.

#include "app/qt/session_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace pagiro {
namespace {

Session oneTile() {
    Session session;
    session.saveFolder = "/papers";
    SessionPage page{PageKey{"/papers/要闻", 1}, "要闻", {}, Edition{"tsn", "20261212"}, "A", "/A001_"};
    page.tiles.push_back(SessionTile{0, 0, "http://site/A001_01.png", TaskState::paused, 10, 100, {}});
    session.pages.push_back(page);
    return session;
}

TEST(SessionFile, WrittenWholeAndReadBack) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("data/session.txt"));
    EXPECT_TRUE(loadSession(file).session.empty());  // none yet: a clean start without a word
    EXPECT_TRUE(loadSession(file).notice.empty());
    ASSERT_TRUE(saveSession(file, oneTile()));
    const SessionLoad load = loadSession(file);
    EXPECT_EQ(load.session, oneTile());
    EXPECT_TRUE(load.notice.empty());
}

TEST(SessionFile, ATruncatedOrGarbageFileGivesACleanStartAndAMessage) {
    for (const bool truncated : {true, false}) {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("session.txt"));
        ASSERT_TRUE(saveSession(file, oneTile()));
        QFile damaged(file);
        if (truncated) {
            ASSERT_TRUE(damaged.resize(damaged.size() / 2));
        } else {
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write("\x7f" "ELF\x01\x02 garbage");
            damaged.close();
        }
        const SessionLoad load = loadSession(file);
        EXPECT_TRUE(load.session.empty());
        EXPECT_FALSE(load.notice.empty());
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("session.damaged.txt"))));
        EXPECT_TRUE(loadSession(file).notice.empty());  // the next start is clean
    }
}

}  // namespace
}  // namespace pagiro
