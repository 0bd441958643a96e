/*
 * Decodes PNG frames to packed RGBA and shows them in a system tray icon whose menu and clicks end
 * in one callback. The animation loop runs on its own thread and leaves the icon alone: it posts
 * each frame to the main thread, where set_frame draws it. A mutex, a flag and a condition
 * variable let the destructor cut a pause short and join that thread.
 */
#include "tray_qt.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <cstring>

namespace lumenwick::qt {

Result<RgbaFrame> QtFrameSource::load(const std::string& file_name) {
  const QString path = QDir(m_folder).filePath(QString::fromStdString(file_name));
  QImageReader reader(path, "png");
  QImage image = reader.read();
  if (image.isNull()) return Error{path.toStdString() + " : " + reader.errorString().toStdString()};
  image = image.convertToFormat(QImage::Format_RGBA8888);
  RgbaFrame frame;
  frame.width = image.width();
  frame.height = image.height();
  frame.pixels.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4);
  // Rows are copied one by one because QImage may pad its scan lines, while the frame is packed:
  // at width 32, row 2 starts at byte 256.
  for (int y = 0; y < frame.height; ++y) {
    std::memcpy(frame.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) * 4,
                image.constScanLine(y), static_cast<std::size_t>(frame.width) * 4);
  }
  return frame;
}

namespace {

TrayEvent event_for_reason(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return {TrayEventKind::Click, MouseButton::Left, ButtonState::Up};
    case QSystemTrayIcon::DoubleClick:
      return {TrayEventKind::DoubleClick, MouseButton::Left, ButtonState::None};
    case QSystemTrayIcon::MiddleClick:
      return {TrayEventKind::Click, MouseButton::Middle, ButtonState::Up};
    case QSystemTrayIcon::Context:
      return {TrayEventKind::Click, MouseButton::Right, ButtonState::Up};
    case QSystemTrayIcon::Unknown:
      break;
  }
  return {TrayEventKind::Move, MouseButton::None, ButtonState::None};
}

}  // namespace

Tray::Tray(QIcon icon, std::function<void(TrayAction)> on_action, QObject* parent)
    : QObject(parent), m_icon(icon), m_on_action(std::move(on_action)) {
  for (const auto& item : kTrayMenu) {
    // Texts are set verbatim: no '&' mnemonic processing, no shortcut.
    QAction* action =
        m_menu.addAction(QString::fromUtf8(item.text.data(), static_cast<qsizetype>(item.text.size())));
    // The lambda needs its own copy, since it runs long after this loop has ended.
    const std::string id(item.id);
    connect(action, &QAction::triggered, this, [this, id] { m_on_action(action_for_menu_item(id)); });
  }
  m_icon.setToolTip(QString::fromUtf8(kTrayTooltip.data(), static_cast<qsizetype>(kTrayTooltip.size())));
  m_icon.setContextMenu(&m_menu);
  connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    m_on_action(action_for_tray_event(event_for_reason(reason)));
  });
  m_icon.show();
}

Tray::~Tray() {
  {
    std::lock_guard lock(m_mutex);
    // Set under the lock so that the change cannot slip in between the waiter's test of the flag
    // and its sleep.
    m_stopping = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

bool Tray::sleep_for(std::chrono::milliseconds period) {
  std::unique_lock lock(m_mutex);
  // True after a full pause, false once stopping is set, even if that happened before the wait
  // began.
  return !m_wake.wait_for(lock, period, [this] { return m_stopping; });
}

void Tray::set_frame(const RgbaFrame& frame) {
  QImage image(frame.pixels.data(), frame.width, frame.height, frame.width * 4, QImage::Format_RGBA8888);
  // The QImage above only borrows the frame's memory; copy() gives the icon pixels of its own.
  m_icon.setIcon(QIcon(QPixmap::fromImage(image.copy())));
}

// Call this once at most: assigning to a std::thread that is still joinable terminates the
// process.
void Tray::start_animation(std::vector<RgbaFrame> frames) {
  m_thread = std::thread([this, frames = std::move(frames)] {
    run_tray_animation(
        frames,
        [this](RgbaFrame frame) {
          // Posted to the tray object, on the main thread: once the tray is gone, so are its tasks.
          QMetaObject::invokeMethod(
              this, [this, frame = std::move(frame)] { set_frame(frame); }, Qt::QueuedConnection);
        },
        [this](std::chrono::milliseconds period) { return sleep_for(period); });
  });
}

}  // namespace lumenwick::qt
