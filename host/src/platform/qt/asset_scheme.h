#pragma once

#include "assets.h"

#include <QWebEngineUrlSchemeHandler>

#include <string>

namespace lumenwick::qt {

// Registers the app scheme with the engine; must run before the application object exists.
void register_app_scheme();

// Serves the embedded client on the app origin: table entries only, decoded on demand,
// the content policy added to every HTML document.
class AssetSchemeHandler final : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  AssetSchemeHandler(AssetTable table, std::string policy, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  AssetTable m_table;
  std::string m_policy;
};

}  // namespace lumenwick::qt
