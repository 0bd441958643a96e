/*
 * Reads a request body as a JSON object, then takes typed string members out of it. Bad input
 * comes back as a 400 value for the caller to pass on, not as an exception.
 */
#include "api/json_body.h"

namespace lw::api {

Expected<nlohmann::json> parse_object(const Request& req) {
  if (req.body.empty()) return nlohmann::json::object();
  // With exceptions turned off, a syntax error gives a discarded value, which must be tested
  // before its type is.
  auto j = nlohmann::json::parse(req.body, nullptr, false);
  if (j.is_discarded()) return ApiError(400, "Corps de requête JSON invalide");
  if (!j.is_object()) return ApiError(400, "Le corps de la requête doit être un objet JSON");
  return j;
}

Expected<std::string> required_string(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return ApiError(400, std::string("Champ manquant : ") + name);
  if (!it->is_string()) return ApiError(400, std::string("Champ invalide : ") + name);
  return it->get<std::string>();
}

Expected<std::optional<std::string>> optional_string(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return ApiError(400, std::string("Champ invalide : ") + name);
  return std::optional<std::string>(it->get<std::string>());
}

}  // namespace lw::api
