/*
 * Downloads one HTML page for a preview, running Asio's asynchronous calls to completion on the
 * calling thread. `fetch` loops over hops: it resolves, filters addresses, connects and, for a
 * secure address, shakes hands; `exchange` then sends a GET and fills a `Hop`, from which the loop
 * picks a redirect, a failure or the page. `run_until` waits for each step by watching the `done`
 * flag its handler sets. One deadline, fixed at the start, is shared by the hops.
 */
#include "net/page_fetcher.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <optional>
#include <vector>

#include "util/text.h"

namespace lw::net {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using preview::FetchOutcome;
using preview::WebAddress;

namespace {

const char* k_timeout = "La page n'a pas répondu à temps";
const char* k_unreachable = "Impossible de joindre la page";

// Runs the context until `done` or the deadline; false on timeout.
bool run_until(asio::io_context& ioc, const bool& done, Clock::time_point deadline) {
  // An io_context that ran out of work stays stopped and would run nothing, so each wait clears
  // that state first.
  ioc.restart();
  while (!done && Clock::now() < deadline) {
    // Zero means the deadline passed or no work is left; in the second case no handler can set
    // `done` any more, so leave rather than spin.
    if (ioc.run_one_until(deadline) == 0 && ioc.stopped()) break;
  }
  return done;
}

// What one request gave. `failure` is set when no readable header arrived; a non-2xx or non-HTML
// answer leaves it unset and `body` empty, for `fetch` to judge.
struct Hop {
  int status = 0;
  std::string location;
  std::string content_type;
  std::string body;
  std::optional<FetchOutcome> failure;
};

// `stream` carries the HTTP bytes, over TLS or plain, while `tcp` is the layer beneath that holds
// the timer; without TLS both are the same object.
template <class Stream>
Hop exchange(asio::io_context& ioc, Stream& stream, beast::tcp_stream& tcp, const WebAddress& at,
             const PageFetcherOptions& o, Clock::time_point deadline) {
  Hop hop;
  bhttp::request<bhttp::empty_body> req{bhttp::verb::get, at.target, 11};
  req.set(bhttp::field::host, at.authority());
  req.set(bhttp::field::user_agent, o.user_agent);
  req.set(bhttp::field::accept, "text/html,application/xhtml+xml;q=0.9,*/*;q=0.1");
  // Nothing here decompresses, so ask for an uncoded body.
  req.set(bhttp::field::accept_encoding, "identity");
  req.set(bhttp::field::accept_language, "fr,en;q=0.8");
  req.set(bhttp::field::connection, "close");

  beast::error_code ec;
  bool done = false;
  tcp.expires_at(deadline);
  bhttp::async_write(stream, req, [&](beast::error_code e, std::size_t) { ec = e, done = true; });
  if (!run_until(ioc, done, deadline)) return hop.failure = FetchOutcome::failed(k_timeout), hop;
  if (ec) return hop.failure = FetchOutcome::failed(k_unreachable), hop;

  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::buffer_body> parser;
  parser.header_limit(64 * 1024);
  // The byte limit is applied while reading, so that a longer page still gives its head.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  // Reset before each operation, or `run_until` would return at once on the previous step's flag.
  done = false;
  tcp.expires_at(deadline);
  bhttp::async_read_header(stream, buffer, parser,
                           [&](beast::error_code e, std::size_t) { ec = e, done = true; });
  if (!run_until(ioc, done, deadline)) return hop.failure = FetchOutcome::failed(k_timeout), hop;
  if (ec) return hop.failure = FetchOutcome::failed("Réponse illisible de la page"), hop;

  auto& head = parser.get();
  hop.status = static_cast<int>(head.result_int());
  hop.location = std::string(head[bhttp::field::location]);
  hop.content_type = std::string(head[bhttp::field::content_type]);
  if (hop.status < 200 || hop.status >= 300) return hop;
  // Parameters are cut off first, so `Text/HTML; charset=utf-8` compares as `text/html`. `fetch`
  // repeats this test to report the failure: the two must accept the same types, or a skipped body
  // would pass for an empty page.
  auto type = ascii_lower(trim(hop.content_type.substr(0, hop.content_type.find(';'))));
  if (type != "text/html" && type != "application/xhtml+xml") return hop;

  std::vector<char> chunk(16 * 1024);
  while (!parser.is_done() && hop.body.size() < o.max_bytes) {
    // The last piece shrinks to what the limit leaves: a limit of 40000 bytes offers reads of
    // 16384, 16384 and 7232.
    std::size_t room = std::min(chunk.size(), o.max_bytes - hop.body.size());
    parser.get().body().data = chunk.data();
    parser.get().body().size = room;
    done = false;
    tcp.expires_at(deadline);
    bhttp::async_read(stream, buffer, parser, [&](beast::error_code e, std::size_t) { ec = e, done = true; });
    bool finished = run_until(ioc, done, deadline);
    // The parser lowers `size` as it fills the chunk, so the difference is what arrived, even when
    // the read ended early.
    hop.body.append(chunk.data(), room - parser.get().body().size);
    // Out of time or cut short: the head of a page is what a preview needs, keep what came.
    if (!finished) break;
    // The chunk is full and the body goes on: offer the buffer again.
    if (ec == bhttp::error::need_buffer) continue;
    if (ec) break;
  }
  return hop;
}

// `text/html; Charset="UTF-8"; x=1` gives `utf-8`: lowercased, quotes removed, cut at the next
// semicolon. Empty when no charset is declared.
std::string charset_param(const std::string& content_type) {
  auto lower = ascii_lower(content_type);
  auto at = lower.find("charset=");
  if (at == std::string::npos) return {};
  auto v = lower.substr(at + 8);
  v.erase(std::remove(v.begin(), v.end(), '"'), v.end());
  return trim(v.substr(0, v.find(';')));
}

}  // namespace

FetchOutcome NetworkPageFetcher::fetch(const WebAddress& first) {
  const auto deadline = Clock::now() + m_options.time_limit;
  WebAddress at = first;
  for (int redirects = 0;; ++redirects) {
    asio::io_context ioc;
    tcp::resolver resolver(ioc);
    beast::error_code ec;
    tcp::resolver::results_type results;
    bool done = false;
    resolver.async_resolve(at.host, std::to_string(at.port),
                           [&](beast::error_code e, tcp::resolver::results_type r) {
                             ec = e, results = std::move(r), done = true;
                           });
    if (!run_until(ioc, done, deadline)) {
      resolver.cancel();
      return FetchOutcome::failed(k_timeout);
    }
    if (ec) return FetchOutcome::failed("Adresse introuvable");

    std::vector<tcp::endpoint> allowed;
    for (const auto& entry : results)
      if (m_options.guard.allows(entry.endpoint().address().to_string())) allowed.push_back(entry.endpoint());
    if (allowed.empty()) return FetchOutcome::refused("Adresse non autorisée");

    beast::tcp_stream tcp(ioc);
    tcp.expires_at(deadline);
    done = false;
    tcp.async_connect(allowed, [&](beast::error_code e, const tcp::endpoint&) { ec = e, done = true; });
    if (!run_until(ioc, done, deadline)) return FetchOutcome::failed(k_timeout);
    if (ec) return FetchOutcome::failed(k_unreachable);

    Hop hop;
    if (at.secure()) {
      ssl::context ctx(ssl::context::tls_client);
      ctx.set_default_verify_paths();
      ctx.set_verify_mode(ssl::verify_peer);
      ssl::stream<beast::tcp_stream&> tls(tcp, ctx);
      // Server names go in SNI; addresses may not.
      if (!preview::is_ip_literal(at.host)) SSL_set_tlsext_host_name(tls.native_handle(), at.host.c_str());
      // The certificate must match the host in the address, although the connection went to a
      // numeric endpoint. Set before the handshake, which runs the check.
      tls.set_verify_callback(ssl::host_name_verification(at.host));
      done = false;
      tls.async_handshake(ssl::stream_base::client, [&](beast::error_code e) { ec = e, done = true; });
      if (!run_until(ioc, done, deadline)) return FetchOutcome::failed(k_timeout);
      if (ec) return FetchOutcome::failed("Connexion sécurisée impossible avec la page");
      hop = exchange(ioc, tls, tcp, at, m_options, deadline);
    } else {
      hop = exchange(ioc, tcp, tcp, at, m_options, deadline);
    }
    if (hop.failure) return *hop.failure;

    bool redirect =
        hop.status == 301 || hop.status == 302 || hop.status == 303 || hop.status == 307 || hop.status == 308;
    if (redirect) {
      if (hop.location.empty()) return FetchOutcome::failed("Redirection sans destination");
      // `redirects` counts those already followed: a maximum of 3 allows four requests, and a
      // fourth redirect fails.
      if (redirects >= m_options.max_redirects) return FetchOutcome::failed("Trop de redirections");
      // A relative location is read against the hop that sent it; the next turn resolves and
      // guards the new host afresh.
      auto next = preview::resolve_reference(at, hop.location);
      if (!next) return FetchOutcome::refused(next.error());
      at = std::move(*next);
      continue;
    }
    if (hop.status < 200 || hop.status >= 300)
      return FetchOutcome::failed("La page a répondu " + std::to_string(hop.status));
    auto type = ascii_lower(trim(hop.content_type.substr(0, hop.content_type.find(';'))));
    if (type != "text/html" && type != "application/xhtml+xml")
      return FetchOutcome::failed("Ce n'est pas une page HTML");

    FetchOutcome page;
    page.kind = FetchOutcome::Kind::Page;
    // The address of the last hop, which after redirects differs from `first`.
    page.address = std::move(at);
    page.body = std::move(hop.body);
    page.charset = charset_param(hop.content_type);
    return page;
  }
}

}  // namespace lw::net
