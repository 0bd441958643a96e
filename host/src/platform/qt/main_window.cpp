/*
 * Keeps the main window's state saved and decides what closing it means. Moves, resizes and state
 * changes start one shared timer, whose timeout saves through the store; closing saves at once.
 */
#include "main_window.h"

#include "identity.h"
#include "window_state_store.h"

#include <QApplication>
#include <QCloseEvent>

namespace lumenwick::qt {

namespace {

constexpr int kSaveDelayMs = 400;  // moves and resizes come in bursts

}  // namespace

MainWindow::MainWindow(const WindowStateStore& state_store, std::function<bool()> tray_available)
    : m_state_store(state_store), m_tray_available(std::move(tray_available)) {
  setObjectName(QLatin1String(identity::kMainWindowLabel.data()));
  setWindowTitle(QLatin1String(identity::kWindowTitle.data()));
  setMinimumSize(identity::kMinimumWidth, identity::kMinimumHeight);
  // Calling start() on a running timer restarts it, so a drag is saved once, 400 ms after its last
  // event.
  m_save_timer.setSingleShot(true);
  m_save_timer.setInterval(kSaveDelayMs);
  connect(&m_save_timer, &QTimer::timeout, this, [this] { save_state(); });
}

void MainWindow::show_and_focus() {
  // show() alone leaves a minimized window minimized. Only that flag is cleared, so a maximized
  // window comes back maximized.
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void MainWindow::save_state() const { m_state_store.save(*this); }

void MainWindow::closeEvent(QCloseEvent* event) {
  if (m_tray_available()) {
    event->ignore();
    hide();
    save_state();
    return;
  }
  // No tray host: nothing could bring a hidden window back, so closing ends the program.
  save_state();
  event->accept();
  QApplication::exit(0);
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // Events that arrive while the window is hidden, such as those before its first show, do not
  // schedule a save.
  if (isVisible()) m_save_timer.start();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (isVisible()) m_save_timer.start();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isVisible()) m_save_timer.start();
}

}  // namespace lumenwick::qt
