#pragma once

#include "assets.h"
#include "page_scripts.h"
#include "result.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lumenwick {

// Settings fixed when the program is built.
struct BuildSettings {
  std::string service_origin;
  std::string gif_origin;
  std::string runtime_download_url;
  std::string dev_server;  // empty: the embedded table
};

struct AppConfig {
  std::string entry_url;
  std::string allowed_dev_origin;
  std::string content_security_policy;
  BridgeSettings bridge;
  AssetTable assets;
};

Result<AppConfig> build_app_config(const BuildSettings& settings, AssetTable assets);

// Runs `work` on a new thread with the given stack size and waits for it.
// Fails only when the thread cannot be created.
Result<Unit> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

inline constexpr std::size_t kConfigThreadStack = 8u * 1024u * 1024u;

std::string launch_error_line(std::string_view error);

// Name of the per-user single-instance socket.
std::string single_instance_name(unsigned user_id);

// Where the resource folder (icons, icons/tray-frames) may be, most likely first:
// beside the executable, then the installed data folder.
std::vector<std::filesystem::path> resource_dir_candidates(const std::filesystem::path& executable_dir);

}  // namespace lumenwick
