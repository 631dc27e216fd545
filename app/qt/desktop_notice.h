#pragma once
// A notice on the desktop (org.freedesktop.Notifications), sent without
// waiting for an answer; nothing at all where there is no such service or no
// D-Bus in the build.

#include <QString>

namespace pagiro {

void showDesktopNotice(const QString& title, const QString& body);

}  // namespace pagiro
