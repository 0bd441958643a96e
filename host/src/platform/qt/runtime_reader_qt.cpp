/*
 * Finds the engine's helper process for the requested location and answers with a default result
 * when it is missing.
 */
#include "runtime_reader_qt.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <QFileInfo>
#include <QLibraryInfo>

namespace lumenwick::qt {

VersionRead InstalledEngineReader::read_version(RuntimeLocation location) {
  QString process;
  if (location == RuntimeLocation::Machine) {
    process =
        QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
  } else {
    process = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (process.isEmpty()) return {};
  }
  QFileInfo info(process);
  if (!info.isFile() || !info.isExecutable()) return {};
  // The version comes from the loaded Qt library; the file only proves presence.
  return version_read_of(qWebEngineVersion());
}

}  // namespace lumenwick::qt
