#pragma once

// The one place that knows which Qt release we build against.
#include <QWebEnginePage>
#include <QtGlobal>

#include <functional>

namespace lumenwick::qt {

// Permission requests moved to QWebEnginePermission in Qt 6.8; 6.4 has the feature signal.
inline void on_feature_permission_request(QWebEnginePage* page,
                                          std::function<bool(const QUrl&, QWebEnginePage::Feature)> decide) {
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                   [page, decide](const QUrl& origin, QWebEnginePage::Feature feature) {
                     page->setFeaturePermission(origin, feature,
                                                decide(origin, feature)
                                                    ? QWebEnginePage::PermissionGrantedByUser
                                                    : QWebEnginePage::PermissionDeniedByUser);
                   });
}

}  // namespace lumenwick::qt
