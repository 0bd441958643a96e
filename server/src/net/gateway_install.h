#pragma once
// Puts the gateway on the HTTP server's port: "/ws" upgrades go to it, and stopping the server
// first closes every gateway connection with a close frame.
#include "net/ws_session.h"

namespace lw::net {

class HttpServer;

void install_gateway(HttpServer& server, GatewayContext& ctx);

}  // namespace lw::net
