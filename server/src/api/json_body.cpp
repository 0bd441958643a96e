#include "api/json_body.h"

namespace lw::api {

std::variant<nlohmann::json, Response> parse_object(const Request& req) {
  if (req.body.empty()) return nlohmann::json::object();
  auto j = nlohmann::json::parse(req.body, nullptr, false);
  if (j.is_discarded()) return Response::error(400, "Corps de requête JSON invalide");
  if (!j.is_object()) return Response::error(400, "Le corps de la requête doit être un objet JSON");
  return j;
}

std::variant<std::string, Response> required_string(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null())
    return Response::error(400, std::string("Champ manquant : ") + name);
  if (!it->is_string()) return Response::error(400, std::string("Champ invalide : ") + name);
  return it->get<std::string>();
}

std::variant<std::optional<std::string>, Response> optional_string(const nlohmann::json& body,
                                                                   const char* name) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return Response::error(400, std::string("Champ invalide : ") + name);
  return std::optional<std::string>(it->get<std::string>());
}

}  // namespace lw::api
