/*
 * Forwards page notifications to the desktop's notification service over the session bus and
 * brings clicks and closings back to the page. present() sends the request without blocking; once
 * the service replies with an id, the notification is stored under it and reported to the page as
 * shown. Later bus signals carry that id, and it is the only link back to the page's object.
 * Whichever side closes first removes the entry, so the other side's handler finds nothing left to
 * do.
 */
#include "notifier.h"

#include "page_scripts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <cstdio>

namespace lumenwick::qt {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

class DbusNotifier final : public QObject, public Notifier {
  Q_OBJECT
 public:
  DbusNotifier(QString app_icon, std::function<void()> on_activated)
      : m_app_icon(std::move(app_icon)), m_on_activated(std::move(on_activated)) {
    // These connections are matched by text at run time, so the slot names and parameter types
    // must stay in step with the SLOT strings.
    auto bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
  }

  void present(std::unique_ptr<QWebEngineNotification> notification) override {
    // A page notification with the tag of a shown one replaces it on screen.
    uint replaces = 0;
    // An empty tag ends the loop at once, so untagged notifications never replace one another. An
    // id of 0 asks the service for a new notification.
    for (auto it = m_shown.begin(); it != m_shown.end() && !notification->tag().isEmpty(); ++it) {
      if (it.value()->matches(notification.get())) {
        replaces = it.key();
        break;
      }
    }

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The body is escaped because the service may interpret it as markup. The action key "default"
    // stands for a click on the notification itself, and -1 leaves the display time to the
    // service.
    call << QStringLiteral("Lumenwick") << replaces << m_app_icon << notification->title()
         << QString::fromStdString(escape_notification_text(notification->message().toStdString()))
         << QStringList{QStringLiteral("default"), QStringLiteral("Ouvrir")} << QVariantMap{} << qint32(-1);

    // Ownership passes from the unique_ptr to this object, so the notification stays alive until
    // the reply arrives.
    QWebEngineNotification* raw = notification.release();
    raw->setParent(this);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, raw, replaces](QDBusPendingCallWatcher* w) {
          w->deleteLater();
          QDBusPendingReply<uint> reply = *w;
          if (reply.isError()) {
            std::fprintf(stderr, "[Lumenwick] Notification non affich\u00e9e : %s\n",
                         qPrintable(reply.error().message()));
            raw->deleteLater();
            return;
          }
          const uint id = reply.value();
          // The old entry is taken out before the insert, which would otherwise overwrite its
          // pointer when the service reuses the id. It is looked up again because it may have
          // closed while the call was pending.
          if (replaces != 0 && m_shown.contains(replaces)) {
            auto* old = m_shown.take(replaces);
            if (old != raw) old->deleteLater();
          }
          m_shown.insert(id, raw);
          // The page closing its notification takes it off the screen too.
          QObject::connect(raw, &QWebEngineNotification::closed, this, [this, id] { withdraw(id); });
          raw->show();
        });
  }

 public slots:
  // The service's signals can concern other programs' notifications too, so an id not in m_shown
  // is ignored.
  void onActionInvoked(uint id, const QString& action) {
    auto* notification = m_shown.value(id);
    if (!notification || action != QLatin1String("default")) return;
    if (m_on_activated) m_on_activated();
    notification->click();
  }

  void onNotificationClosed(uint id, uint /*reason*/) {
    // Taken out before close(), so if that call triggers withdraw, the id is already gone and no
    // request goes back to the service.
    auto* notification = m_shown.take(id);
    if (!notification) return;
    notification->close();
    notification->deleteLater();
  }

 private:
  // Handles a close that comes from the page: forgets the entry, then asks the service to remove
  // it from the screen. The signal that follows finds no entry.
  void withdraw(uint id) {
    auto* notification = m_shown.take(id);
    if (!notification) return;
    notification->deleteLater();
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << id;
    QDBusConnection::sessionBus().asyncCall(call);
  }

  QString m_app_icon;
  std::function<void()> m_on_activated;
  // Keyed by the id the service assigned; a notification enters only after a successful reply.
  QHash<uint, QWebEngineNotification*> m_shown;
};

}  // namespace

std::unique_ptr<Notifier> create_dbus_notifier(QString app_icon, std::function<void()> on_activated) {
  return std::make_unique<DbusNotifier>(std::move(app_icon), std::move(on_activated));
}

}  // namespace lumenwick::qt

#include "notifier_dbus.moc"
