#pragma once

#include <QWebEngineNotification>

#include <functional>
#include <memory>

namespace lumenwick::qt {

// Shows the page's notifications through the desktop's notification service.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void present(std::unique_ptr<QWebEngineNotification> notification) = 0;
};

// `on_activated` runs (main thread) when the user clicks one of our notifications,
// before the page hears of the click.
std::unique_ptr<Notifier> create_dbus_notifier(QString app_icon, std::function<void()> on_activated);

}  // namespace lumenwick::qt
