/*
 * Gives the embedded client an origin of its own inside the web engine. The scheme is registered
 * once at start; the handler then answers each request by checking method and host, looking up the
 * path, decoding the asset and replying from memory. Each request ends in exactly one fail or
 * reply, with a different error for a refused, unknown or undecodable asset.
 */
#include "asset_scheme.h"

#include "csp.h"
#include "identity.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace lumenwick::qt {

void register_app_scheme() {
  QWebEngineUrlScheme scheme(QByteArray(identity::kAppScheme.data(), identity::kAppScheme.size()));
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure: crypto.subtle, getUserMedia and storage need a secure context.
  // CORS-enabled: module scripts are fetched in CORS mode, even from their own origin.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

AssetSchemeHandler::AssetSchemeHandler(AssetTable table, std::string policy, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), m_table(table), m_policy(std::move(policy)) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET" || url.host() != QLatin1String(identity::kAppHost.data())) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // The path is percent-decoded before the lookup, so "/a%20b.js" is looked up as "/a b.js".
  const AssetEntry* entry = resolve_request(m_table, url.path(QUrl::FullyDecoded).toStdString());
  if (!entry) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto content = decode_asset(*entry);
  if (!content) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  std::string body = std::move(content).value();
  if (entry->mime == "text/html") body = insert_csp_meta(body, m_policy);

  // The reply is read after this method returns, so the buffer holds its own copy of the bytes and
  // belongs to the job, which deletes it when done.
  auto* buffer = new QBuffer(job);
  buffer->setData(QByteArray(body.data(), static_cast<qsizetype>(body.size())));
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray(entry->mime.data(), static_cast<qsizetype>(entry->mime.size())), buffer);
}

}  // namespace lumenwick::qt
