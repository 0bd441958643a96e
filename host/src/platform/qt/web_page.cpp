/*
 * Applies the navigation policy to the engine's page. The engine calls in at three points: a
 * permission request, a request for a new window and a navigation, and each is decided with the
 * development origin taken into account. Only new windows can lead to the opener; a refused
 * navigation simply stops.
 */
#include "web_page.h"

#include "compat.h"
#include "identity.h"
#include "navigation.h"
#include "opener.h"

#include <QWebEngineNewWindowRequest>

namespace lumenwick::qt {

namespace {

bool is_granted_feature(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
    case QWebEnginePage::MediaVideoCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
    case QWebEnginePage::Notifications:
      return true;
    default:
      return false;
  }
}

}  // namespace

WebPage::WebPage(QWebEngineProfile* profile, ExternalOpener& opener, QString dev_origin, QObject* parent)
    : QWebEnginePage(profile, parent), m_opener(opener), m_dev_origin(std::move(dev_origin)) {
  // Both tests must pass: a listed feature asked for by a foreign origin yields false.
  on_feature_permission_request(this, [this](const QUrl& origin, Feature feature) {
    return is_own_origin(origin) && is_granted_feature(feature);
  });

  connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
    const QString url = request.requestedUrl().toString(QUrl::FullyEncoded);
    if (decide_navigation(url.toStdString(), NavigationKind::NewWindow, m_dev_origin.toStdString()) ==
        NavigationDecision::OpenExternally)
      m_opener.open(url);
    // Never opened here: there is only one window.
  });
}

bool WebPage::is_own_origin(const QUrl& origin) const {
  // The address is cut back to its origin, so path, query and fragment have no say. An empty
  // development origin is skipped rather than compared.
  const std::string text =
      origin.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash)
          .toStdString();
  return is_same_origin(text, identity::kAppOrigin) ||
         (!m_dev_origin.isEmpty() && is_same_origin(text, m_dev_origin.toStdString()));
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType /*type*/, bool is_main_frame) {
  // Frames inside the page are refused whatever their address.
  if (!is_main_frame) return false;
  return decide_navigation(url.toString(QUrl::FullyEncoded).toStdString(), NavigationKind::Navigate,
                           m_dev_origin.toStdString()) == NavigationDecision::Allow;
}

}  // namespace lumenwick::qt
