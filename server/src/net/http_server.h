#pragma once
// The network side: one port, HTTP/1.1 with keep-alive, handed to the App. No Boost here, so
// includers do not pay for it.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "api/app.h"
#include "util/result.h"

namespace lw::net {

struct SharedState;

// Raises the soft limit on open descriptors to the hard one: each connection is one. The new
// soft limit, or -1 when unknown or unlimited.
long raise_open_file_limit();

class HttpServer {
 public:
  // io_threads run the sockets; workers run heavy handlers (password hashing).
  HttpServer(api::App& app, int io_threads, int workers);
  ~HttpServer();

  // Binds and listens; returns "ADDRESS:PORT" actually bound (a port of 0 picks a free one).
  Result<std::string> listen(const std::string& host, unsigned short port);
  // From now on SIGINT and SIGTERM stop the server instead of killing the process. Call it before
  // announcing the address, so a signal sent as soon as it is read ends the server cleanly.
  void stop_on_signals();
  // Serves until stop(); also returns on SIGINT/SIGTERM when handle_signals is true.
  void run(bool handle_signals);
  void stop();
  // Runs on the network threads when stopping, before they end: the gateway sends its close
  // frames here, and they get a moment to leave.
  void set_before_stop(std::function<void()> fn);

  // Runs `fn` on the worker pool every `period`, until the server stops.
  void every(std::chrono::milliseconds period, std::function<void()> fn);

  // Runs `fn` on one of the network threads.
  void post_network(std::function<void()> fn);

  // What sessions share; the gateway sets its upgrade handler here (http_session.h).
  SharedState& shared_state();

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace lw::net
