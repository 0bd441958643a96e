/*
 * Accepts downloads into the download folder, or the home folder if none is known, under a cleaned
 * name that clashes with nothing. A name is taken if a file has it or an unfinished download was
 * given it.
 */
#include "downloads.h"

#include "download_name.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>

namespace lumenwick::qt {

void DownloadKeeper::accept(QWebEngineDownloadRequest* download) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  QDir().mkpath(folder);
  const QDir dir(folder);

  const std::string safe = safe_download_name(download->suggestedFileName().toStdString());
  const std::string name = unclobbered_name(safe, [&](const std::string& candidate) {
    const QString q = QString::fromStdString(candidate);
    return m_in_flight.contains(dir.filePath(q)) || QFileInfo::exists(dir.filePath(q));
  });
  const QString path = dir.filePath(QString::fromStdString(name));
  // Reserved before accept(), since the file may not exist yet when a second download asks for the
  // same name.
  m_in_flight.insert(path);
  connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, path, download] {
    if (download->isFinished()) m_in_flight.remove(path);
  });

  download->setDownloadDirectory(folder);
  download->setDownloadFileName(QString::fromStdString(name));
  download->accept();
}

}  // namespace lumenwick::qt
