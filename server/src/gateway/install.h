#pragma once
// Puts the gateway on the HTTP server's port: "/ws" upgrades go to it, and stopping the server
// first closes every gateway connection with a close frame.
#include "gateway/ws_session.h"

namespace lw::http {
class HttpServer;
}

namespace lw::gateway {

void install_gateway(http::HttpServer& server, GatewayContext& ctx);

}  // namespace lw::gateway
