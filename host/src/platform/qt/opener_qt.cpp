/*
 * Screens an address twice, by the shared navigation rule and then by Qt's strict parser, before a
 * subclass passes it to the desktop.
 */
#include "opener.h"

#include "navigation.h"

#include <QDesktopServices>
#include <QUrl>

namespace lumenwick::qt {

bool ExternalOpener::open(const QString& url) {
  if (!is_external_address(url.toStdString())) return false;
  QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme();
  // QUrl stores the scheme in lower case, so an address typed with HTTPS still matches here. A
  // refusal returns before open_impl runs.
  if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                            scheme != QLatin1String("mailto") && scheme != QLatin1String("tel")))
    return false;
  return open_impl(url);
}

namespace {

class DesktopServicesOpener final : public ExternalOpener {
 protected:
  bool open_impl(const QString& url) override {
    return QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
  }
};

}  // namespace

std::unique_ptr<ExternalOpener> create_external_opener() { return std::make_unique<DesktopServicesOpener>(); }

}  // namespace lumenwick::qt
