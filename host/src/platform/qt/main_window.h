#pragma once

#include <QMainWindow>
#include <QTimer>

#include <functional>

namespace lumenwick::qt {

class WindowStateStore;

// The one window, "main". A close request hides it while a tray can bring it back;
// without a tray host it ends the program.
class MainWindow final : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(const WindowStateStore& state_store, std::function<bool()> tray_available);

  void show_and_focus();
  void save_state() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  const WindowStateStore& m_state_store;
  std::function<bool()> m_tray_available;
  QTimer m_save_timer;
};

}  // namespace lumenwick::qt
