// Another server over the same database as a Harness, as after a restart: its own services,
// shared state and recorded events, the same clock and configuration.
#pragma once

#include <memory>
#include <string>

#include "api/app.h"
#include "api/mailer.h"
#include "auth/secret_key.h"
#include "support/harness.h"
#include "support/test_cluster.h"

namespace lw::test {

struct Restarted {
  explicit Restarted(Harness& h)
      : services(h.services().config, *h.db, h.clock, auth::SecretKey::from_bytes(std::string(32, 'k')),
                 mailer, state.get()) {
    services.hub = &hub;
    app = std::make_unique<api::App>(services);
  }
  api::NoMailer mailer;
  std::unique_ptr<ClusterState> state = open_test_state();
  RecordingHub hub;
  api::Services services;
  std::unique_ptr<api::App> app;
};

}  // namespace lw::test
