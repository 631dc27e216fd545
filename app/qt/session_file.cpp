/*
 * Reads and writes the session file that parseSession and formatSession translate. loadSession
 * returns an empty SessionLoad when the file is absent and the parsed session when it reads;
 * otherwise it renames the file aside and fills notice. saveSession makes the folder, writes
 * through QSaveFile and commits only when formatting and the whole write succeed.
 */
#include "app/qt/session_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/qt/qt_text.h"

namespace pagiro {
namespace {

// "session.txt" -> "session.damaged.txt", "session.damaged-2.txt", ...
QString setAside(const QString& file) {
    const QFileInfo info(file);
    // Numbers 1 to 999 are tried and names already taken are skipped. When no rename succeeds, the
    // file stays where it is and an empty string comes back.
    for (int number = 1; number < 1000; ++number) {
        const QString name = info.completeBaseName() + QStringLiteral(".damaged") +
                             (number == 1 ? QString() : QStringLiteral("-%1").arg(number)) + QLatin1Char('.') +
                             info.suffix();
        const QString aside = info.dir().filePath(name);
        if (QFileInfo::exists(aside)) continue;
        if (QFile::rename(file, aside)) return aside;
    }
    return {};
}

}  // namespace

QString defaultSessionFile() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("session.txt"));
}

SessionLoad loadSession(const QString& file) {
    SessionLoad load;
    QFile in(file);
    if (!in.exists()) return load;
    std::optional<Session> read;
    constexpr auto maxBytes = static_cast<qint64>(maxSessionBytes);
    // A file larger than maxSessionBytes, or one that cannot be opened, leaves read empty and is
    // set aside like a damaged one.
    if (in.size() <= maxBytes && in.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = in.read(maxBytes + 1);
        in.close();
        read = parseSession(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    if (read) {
        load.session = std::move(*read);
        return load;
    }
    const QString aside = setAside(file);
    load.notice = "上次的任务列表无法读取，本次从空列表开始" +
                  (aside.isEmpty() ? std::string("。") : "（原文件已另存为 " + toUtf8(aside) + "）。");
    return load;
}

bool saveSession(const QString& file, const Session& session) {
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const std::optional<std::string> text = formatSession(session);
    if (!text) {
        out.cancelWriting();
        return false;
    }
    if (out.write(text->data(), static_cast<qint64>(text->size())) != static_cast<qint64>(text->size())) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

}  // namespace pagiro
