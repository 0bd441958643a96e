#pragma once

#include <QLocalServer>
#include <QObject>

#include <functional>

namespace lumenwick::qt {

// One running copy per user. The first start listens; later starts hand it a line and end.
class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  enum class Role { Primary, Secondary };

  explicit SingleInstance(QObject* parent = nullptr);

  // Primary: this process now holds the socket. Secondary: another copy answered and was told.
  // A socket left by a crashed copy is taken over.
  Role claim(const QString& message);

  QString server_name() const { return m_name; }

 signals:
  void activated(const QString& message);

 private:
  bool tell_running_copy(const QString& message);

  QString m_name;
  QLocalServer m_server;
};

}  // namespace lumenwick::qt
