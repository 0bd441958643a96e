#pragma once

#include <QString>

class QWidget;

namespace lumenwick::qt {

// Keeps the main window's geometry and flags in ".window-state.json" in the
// application's configuration folder.
class WindowStateStore {
 public:
  WindowStateStore();
  const QString& path() const { return m_path; }

  // Applies the saved state (or the defaults) to a window not shown yet.
  void restore(QWidget& window) const;
  void save(const QWidget& window) const;

 private:
  QString m_path;
};

}  // namespace lumenwick::qt
