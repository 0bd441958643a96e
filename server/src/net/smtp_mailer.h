#pragma once
// Plain SMTP to a relay (e.g. a local MTA on port 25): no TLS or login, which a relay on the
// same host or network does not need.
#include <memory>
#include <optional>
#include <string>

#include "api/mailer.h"

namespace lw::net {

struct SmtpSettings {
  std::string host;
  unsigned short port = 25;
  std::string from = "lumenwick@localhost";
};

// "smtp://host[:port]"; nullopt when the text is not such an address.
std::optional<SmtpSettings> parse_smtp_url(const std::string& url);

class SmtpMailer final : public api::Mailer {
 public:
  explicit SmtpMailer(SmtpSettings settings) : m_settings(std::move(settings)) {}
  bool configured() const override { return true; }
  Status send(const std::string& to, const std::string& subject, const std::string& text) override;

 private:
  SmtpSettings m_settings;
};

}  // namespace lw::net
