#pragma once

#include "result.h"
#include "tray.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace lumenwick::qt {

// Reads and decodes frame files from one folder to RGBA.
class QtFrameSource final : public FrameSource {
 public:
  explicit QtFrameSource(QString folder) : m_folder(std::move(folder)) {}
  Result<RgbaFrame> load(const std::string& file_name) override;

 private:
  QString m_folder;
};

// The tray icon, its menu and its animation. Everything but the animation loop runs on
// the main thread.
class Tray final : public QObject {
  Q_OBJECT
 public:
  Tray(QIcon icon, std::function<void(TrayAction)> on_action, QObject* parent = nullptr);
  ~Tray() override;

  // Starts the animation thread over frames already decoded.
  void start_animation(std::vector<RgbaFrame> frames);

  QSystemTrayIcon& icon() { return m_icon; }

 private:
  void set_frame(const RgbaFrame& frame);
  bool sleep_for(std::chrono::milliseconds period);

  QSystemTrayIcon m_icon;
  QMenu m_menu;
  std::function<void(TrayAction)> m_on_action;

  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
};

}  // namespace lumenwick::qt
