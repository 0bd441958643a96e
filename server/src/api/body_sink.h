#pragma once
// A request body consumed as it arrives, for routes that take large uploads: the body is never
// held whole in memory, and a sink may refuse it part-way, before the rest is read.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "api/error.h"
#include "api/http_types.h"

namespace lw::api {

class Services;

class BodySink {
 public:
  virtual ~BodySink() = default;
  // False stops the reading; `refusal` then says why.
  virtual bool write(std::string_view bytes) = 0;
  // The whole body has arrived; false refuses it.
  virtual bool finish() = 0;

  std::optional<ApiError> refusal;
};

// Made from the request's header alone, before any of its body is read.
using SinkFactory = std::function<std::shared_ptr<BodySink>(const Request& head, Services&)>;

}  // namespace lw::api
