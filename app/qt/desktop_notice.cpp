#include "app/qt/desktop_notice.h"

#ifdef PAGIRO_HAVE_QT_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#endif

namespace pagiro {

void showDesktopNotice([[maybe_unused]] const QString& title, [[maybe_unused]] const QString& body) {
#ifdef PAGIRO_HAVE_QT_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    call << QStringLiteral("Pagiro") << 0u << QString() << title << body << QStringList() << QVariantMap() << -1;
    // No answer is awaited: a desktop without the service simply shows nothing.
    bus.send(call);
#endif
}

}  // namespace pagiro
