#include "net/gateway_install.h"

#include "net/http_server.h"
#include "net/http_session.h"
#include "store/sessions.h"

namespace lw::net {

void install_gateway(HttpServer& server, GatewayContext& ctx) {
  server.shared_state().upgrade = [&ctx](boost::beast::tcp_stream&& stream,
                                         boost::beast::http::request<boost::beast::http::string_body>&& req,
                                         const std::string& remote_ip, std::shared_ptr<void> slot) {
    accept_gateway(ctx, std::move(stream), std::move(req), remote_ip, std::move(slot));
  };
  // Signed-out, revoked and expired sessions must not reach the gateway with a ticket taken before.
  auto& services = server.shared_state().app.services();
  ctx.tickets.set_session_check([&services](std::int64_t session_id) {
    auto alive = services.db.read(
        [&](store::Conn& c) { return store::session_alive(c, session_id, services.clock.now_ms()); });
    return alive && *alive;  // a failed read admits nobody
  });
  server.set_before_stop([&ctx] { ctx.hub.close_all(); });
  ctx.hub.set_writer([&server](std::function<void()> fn) { server.post_network(std::move(fn)); });
}

}  // namespace lw::net
