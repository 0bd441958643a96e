#pragma once
#include <string>

#include "util/result.h"

namespace lw::api {

class Mailer {
 public:
  virtual ~Mailer() = default;
  // False in self-hosted mode without a relay: codes are then handed back as `dev_code`.
  virtual bool configured() const = 0;
  virtual Status send(const std::string& to, const std::string& subject, const std::string& text) = 0;
};

class NoMailer final : public Mailer {
 public:
  bool configured() const override { return false; }
  Status send(const std::string&, const std::string&, const std::string&) override {
    return Error{"no mail relay configured"};
  }
};

}  // namespace lw::api
