/*
 * Carries a window's size, position and flags between sessions through a file in the user's
 * configuration folder. restore reads the file, gathers the usable screen areas and applies the
 * plan computed from both; save takes the state from the live window and writes it back.
 */
#include "window_state_store.h"

#include "identity.h"
#include "window_state.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

#include <vector>

namespace lumenwick::qt {

WindowStateStore::WindowStateStore()
    : m_path(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QLatin1Char('/') +
             QLatin1String(identity::kWindowStateFile.data())) {}

void WindowStateStore::restore(QWidget& window) const {
  std::optional<WindowState> saved;
  QFile file(m_path);
  // A missing or unreadable file leaves saved empty, and the plan is then made without it.
  if (file.open(QIODevice::ReadOnly)) saved = parse_window_state(file.readAll().toStdString());

  std::vector<Rect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect r = screen->availableGeometry();
    screens.push_back(Rect{r.x(), r.y(), r.width(), r.height()});
  }
  const RestorePlan plan = plan_window_restore(saved, screens);
  window.resize(plan.width, plan.height);
  if (plan.position) window.move(plan.position->x, plan.position->y);
  // Maximized and full screen can both be set, so they are combined and applied in one call.
  Qt::WindowStates states = Qt::WindowNoState;
  if (plan.maximized) states |= Qt::WindowMaximized;
  if (plan.fullscreen) states |= Qt::WindowFullScreen;
  window.setWindowState(states);
}

void WindowStateStore::save(const QWidget& window) const {
  // The normal geometry survives a maximized or full-screen session.
  const QRect frame = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
  WindowState state;
  state.geometry = Rect{frame.x(), frame.y(), frame.width(), frame.height()};
  state.maximized = window.isMaximized();
  state.fullscreen = window.isFullScreen();
  state.visible = window.isVisible();
  state.decorations = !(window.windowFlags() & Qt::FramelessWindowHint);

  QDir().mkpath(QFileInfo(m_path).absolutePath());
  // QSaveFile writes to a temporary file and replaces the old one on commit, so an interrupted
  // save leaves the previous state in place.
  QSaveFile file(m_path);
  if (!file.open(QIODevice::WriteOnly)) return;
  const std::string text = serialise_window_state(state);
  file.write(text.data(), static_cast<qint64>(text.size()));
  file.commit();
}

}  // namespace lumenwick::qt
