/*
 * Lets the copies of one user's application find each other through a local socket. The
 * constructor settles the socket name and wires the receiving side, and claim then plays client
 * first and server second. A message travels as one UTF-8 line and comes out as the activated
 * signal in the copy that listens.
 */
#include "single_instance.h"

#include "app_config.h"

#include <QDir>
#include <QLocalSocket>

#include <cstdio>

#include <unistd.h>

namespace lumenwick::qt {

namespace {

constexpr int kConnectTimeoutMs = 1500;

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {
  const QString name = QString::fromStdString(single_instance_name(static_cast<unsigned>(getuid())));
  const QString runtime_dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  m_name = runtime_dir.isEmpty() ? name : QDir(runtime_dir).filePath(name);
  m_server.setSocketOptions(QLocalServer::UserAccessOption);

  connect(&m_server, &QLocalServer::newConnection, this, [this] {
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      // A partial line stays buffered until a later readyRead completes it.
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        while (socket->canReadLine()) emit activated(QString::fromUtf8(socket->readLine()).trimmed());
      });
    }
  });
}

bool SingleInstance::tell_running_copy(const QString& message) {
  QLocalSocket socket;
  socket.connectToServer(m_name);
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  socket.write(message.toUtf8() + '\n');
  // These waits drive the socket without an event loop, each for at most 1500 ms.
  socket.waitForBytesWritten(kConnectTimeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectTimeoutMs);
  return true;
}

SingleInstance::Role SingleInstance::claim(const QString& message) {
  // Ask first: listening with access options replaces an existing socket file instead of failing.
  if (tell_running_copy(message)) return Role::Secondary;
  // Nobody answers: any socket file there is a leftover of a copy that did not end cleanly.
  QLocalServer::removeServer(m_name);
  if (!m_server.listen(m_name))
    std::fprintf(stderr, "[Lumenwick] Instance unique indisponible : %s\n",
                 qPrintable(m_server.errorString()));
  return Role::Primary;
}

}  // namespace lumenwick::qt
