// Every feature's routes, registered once when the pipeline starts. A new feature adds its
// register_* here; a new endpoint touches only its feature's routes.cpp.
#include "api/router.h"

namespace lw::api {

// These declarations stand in for headers: each must match the definition in its feature's
// routes.cpp, in this namespace, or the build fails at link time.
void register_auth(Router& r);
void register_account(Router& r);
void register_servers(Router& r);
void register_invites(Router& r);
void register_categories(Router& r);
void register_channels(Router& r);
void register_templates(Router& r);
void register_notifications(Router& r);
void register_previews(Router& r);
void register_roles(Router& r);
void register_uploads(Router& r);
void register_moderation(Router& r);
void register_messages(Router& r);
void register_scheduled(Router& r);
void register_stickers(Router& r);
void register_reactions(Router& r);
void register_saved(Router& r);
void register_activity(Router& r);
void register_reminders(Router& r);
void register_reports(Router& r);
void register_translation(Router& r);

// Declaring a function above is not enough: one left out of this list still compiles, but its
// routes are missing at run time.
void register_features(Router& r) {
  // The braced list deduces one function pointer type, so every entry must have the signature
  // void(Router&). They run in the order written.
  for (auto add : {register_auth,       register_account,   register_servers,   register_invites,
                   register_categories, register_channels,  register_templates, register_notifications,
                   register_previews,   register_roles,     register_messages,  register_uploads,
                   register_moderation, register_scheduled, register_stickers,  register_reactions,
                   register_saved,      register_activity,  register_reminders, register_reports,
                   register_translation})
    add(r);
}

}  // namespace lw::api
