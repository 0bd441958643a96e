/*
 * Turns build settings and an asset table into the application's configuration, stopping at the
 * first check that fails and handing its error back in the Result. The other functions stand alone
 * and share no state: running work on a thread with a chosen stack size, and building launch
 * strings and resource paths.
 */
#include "app_config.h"

#include "csp.h"
#include "identity.h"

#include <pthread.h>

namespace lumenwick {

Result<AppConfig> build_app_config(const BuildSettings& settings, AssetTable assets) {
  AppConfig config;
  auto policy = content_security_policy(settings.service_origin, settings.gif_origin);
  if (!policy) return policy.error();
  config.content_security_policy = std::move(policy).value();

  if (!settings.dev_server.empty()) {
    std::string dev = settings.dev_server;
    while (!dev.empty() && dev.back() == '/') dev.pop_back();
    if (!is_http_origin(dev))
      return Error{"serveur de d\u00e9veloppement invalide : \"" + settings.dev_server + "\""};
    config.allowed_dev_origin = dev;
    config.entry_url = dev + "/";
  } else {
    auto checked = check_asset_table(assets);
    if (!checked) return checked.error();
    config.entry_url = std::string(identity::kEntryUrl);
  }

  config.bridge = BridgeSettings{settings.service_origin, std::string(identity::kVersion),
                                 std::string(identity::kPlatform)};
  config.assets = assets;
  return config;
}

namespace {

void* thread_entry(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

// Blocks until work has finished. An exception must not leave work, as it cannot cross threads to
// the caller.
Result<Unit> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return Error{"attributs de thread indisponibles"};
  if (pthread_attr_setstacksize(&attr, stack_bytes) != 0) {
    pthread_attr_destroy(&attr);
    return Error{"taille de pile refus\u00e9e"};
  }
  pthread_t thread;
  // Only work's address is passed, which stays valid because the join below comes before the
  // return; thread_entry restores the const.
  int rc = pthread_create(&thread, &attr, &thread_entry, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attr);
  if (rc != 0)
    return Error{"cr\u00e9ation du thread de configuration impossible (code " + std::to_string(rc) + ")"};
  pthread_join(thread, nullptr);
  return Unit{};
}

std::string launch_error_line(std::string_view error) {
  return "Erreur lors du lancement de Lumenwick Desktop: " + std::string(error);
}

std::string single_instance_name(unsigned user_id) {
  // The user id keeps names apart between users: id 1000 ends in "-1000".
  return std::string(identity::kApplicationId) + "-" + std::to_string(user_id);
}

std::vector<std::filesystem::path> resource_dir_candidates(const std::filesystem::path& executable_dir) {
  // Nothing here tests whether these exist, and ".." stays unresolved.
  return {
      executable_dir,
      executable_dir / "../lib/lumenwick",
      executable_dir / "../share/lumenwick",
  };
}

}  // namespace lumenwick
