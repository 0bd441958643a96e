#pragma once
// The WebSocket side of one gateway connection: reads client frames into the hub, writes the
// hub's frames from a bounded queue, as many per write as are waiting.
#include <string>
#include <vector>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "gateway/gateway_hub.h"
#include "gateway/tickets.h"
#include "net/ws_limits.h"

namespace lw::net {

struct GatewayContext {
  gateway::GatewayHub& hub;
  gateway::TicketBook& tickets;
  const Clock& clock;
  std::vector<std::string> allowed_origins;
  std::string public_origin;
  WsLimits limits;
};

// Takes a connection that asked for "/ws?ticket=…": refuses it with a plain HTTP answer when the
// ticket or origin is wrong or the user has too many sockets open, otherwise completes the
// upgrade and joins the hub. `slot` is kept as long as the socket.
void accept_gateway(GatewayContext& ctx, boost::beast::tcp_stream&& stream,
                    boost::beast::http::request<boost::beast::http::string_body>&& req,
                    const std::string& remote_ip, std::shared_ptr<void> slot = nullptr);

// Extracts the "ticket" query parameter, percent-decoded.
std::string ticket_from_target(std::string_view target);

}  // namespace lw::net
