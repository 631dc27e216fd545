#pragma once
// Where the window keeps its session between runs: a file in the
// application's data folder, written to ".tmp" and renamed (QSaveFile).
// Reading it back never fails the start: a file that cannot be read as a
// session is set aside under another name and the window starts empty.

#include <optional>
#include <string>

#include <QString>

#include "app/session.h"

namespace pagiro {

// The application's data folder's "session.txt".
QString defaultSessionFile();

struct SessionLoad {
    Session session;     // empty when there was none, or it could not be read
    std::string notice;  // what the user is told when it could not be read
};

SessionLoad loadSession(const QString& file);
// False when it could not be written (the folder is made when missing).
bool saveSession(const QString& file, const Session& session);

}  // namespace pagiro
