/*
 * Wires the gateway into the HTTP server through three hooks: upgrade requests, the step before
 * stopping, and the hub's socket writes.
 */
#include "gateway/install.h"

#include "http/http_session.h"
#include "http/server.h"

namespace lw::gateway {

// The hooks hold references, so both arguments must outlive them.
void install_gateway(http::HttpServer& server, GatewayContext& ctx) {
  server.shared_state().upgrade = [&ctx](boost::beast::tcp_stream&& stream,
                                         boost::beast::http::request<boost::beast::http::string_body>&& req,
                                         const std::string& remote_ip) {
    accept_gateway(ctx, std::move(stream), std::move(req), remote_ip);
  };
  server.set_before_stop([&ctx] { ctx.hub.close_all(); });
  ctx.hub.set_writer([&server](std::function<void()> fn) { server.post_network(std::move(fn)); });
}

}  // namespace lw::gateway
