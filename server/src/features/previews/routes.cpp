// Link previews: the server reads a page's Open Graph tags for the client, which could not read
// another origin itself. The fetch is the dangerous part and lives behind the address guard.
#include <nlohmann/json.hpp>

#include "api/router.h"
#include "api/services.h"
#include "api/session_auth.h"
#include "preview/page_meta.h"
#include "util/text.h"

namespace lw::api {

namespace {

nlohmann::json text_or_null(const std::string& s) {
  return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s);
}

Expected<Response> preview(const Request& req, Services& s, const Args& p) {
  const auto& caller = p.caller();
  auto raw = query_value(req.query(), "url");
  if (!raw || raw->empty()) return ApiError(400, "Paramètre url manquant");
  auto address = preview::parse_web_address(*raw);
  if (!address) return ApiError(400, address.error());
  // A literal address is judged now; names are judged once resolved, on every hop.
  if (preview::is_ip_literal(address->host) && !s.preview_guard.allows(address->host))
    return ApiError(400, "Adresse non autorisée");

  auto key = address->text();
  if (auto hit = s.previews.get(key, s.clock.now_ms())) {
    Response r;
    r.status = 200;
    r.set_header("Content-Type", "application/json");
    r.body = std::move(*hit);
    return r;
  }

  auto limit_key = "preview:" + std::to_string(caller.user_id);
  if (int wait = s.preview_limiter.retry_after(limit_key))
    return ApiError(429, "Trop d'aperçus demandés. Réessayez dans " + std::to_string(wait) + " s.", wait);
  s.preview_limiter.record(limit_key);

  if (!s.page_fetcher) return ApiError(503, "Les aperçus de liens sont indisponibles");
  auto outcome = s.page_fetcher->fetch(*address);
  if (outcome.kind == preview::FetchOutcome::Kind::Refused) return ApiError(400, outcome.error);
  if (outcome.kind == preview::FetchOutcome::Kind::Failed) return ApiError(502, outcome.error);

  auto meta = preview::read_page_meta(outcome.body, outcome.charset);
  std::string image;
  if (!meta.image.empty())
    if (auto abs = preview::resolve_reference(outcome.address, meta.image)) image = abs->text();
  nlohmann::json answer{{"url", outcome.address.text()},
                        {"title", text_or_null(meta.title)},
                        {"description", text_or_null(meta.description)},
                        {"image", text_or_null(image)},
                        {"site_name", text_or_null(meta.site_name)}};
  auto body = answer.dump();
  s.previews.put(key, body, s.clock.now_ms());
  return Response::json(200, answer);
}

}  // namespace

// Outbound: the fetch waits on another host for up to its time limit.
void register_previews(Router& r) { r.add({"GET", "/og", preview, Session::Required, Work::Outbound}); }

}  // namespace lw::api
