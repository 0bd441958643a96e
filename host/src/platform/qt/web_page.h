#pragma once

#include <QWebEnginePage>

namespace lumenwick::qt {

class ExternalOpener;

// The client's page: it never leaves the app origin (or the development server), hands new
// windows for external addresses to the opener, and grants media and notification requests.
class WebPage final : public QWebEnginePage {
  Q_OBJECT
 public:
  WebPage(QWebEngineProfile* profile, ExternalOpener& opener, QString dev_origin, QObject* parent = nullptr);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;

 private:
  bool is_own_origin(const QUrl& origin) const;

  ExternalOpener& m_opener;
  QString m_dev_origin;
};

}  // namespace lumenwick::qt
