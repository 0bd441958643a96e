#pragma once

#include <QObject>
#include <QSet>

class QWebEngineDownloadRequest;

namespace lumenwick::qt {

// Accepts every download into the user's download folder under a safe, unused name.
class DownloadKeeper final : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void accept(QWebEngineDownloadRequest* download);

 private:
  QSet<QString> m_in_flight;  // names given to downloads not finished yet
};

}  // namespace lumenwick::qt
