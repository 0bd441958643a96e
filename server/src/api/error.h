#pragma once
// The one way a route says no: an ApiError carried in an Expected<T>, returned early with LW_TRY.
// The pipeline turns it into {"error": text} (with Retry-After for a 429 that names a wait).
#include <optional>
#include <string>
#include <utility>

#include "util/result.h"

namespace lw::api {

inline constexpr const char* k_internal_text = "Erreur interne du serveur";

struct ApiError {
  ApiError(int status, std::string french_text, int retry_after = 0)
      : status(status), french_text(std::move(french_text)), retry_after(retry_after) {}

  int status = 500;
  std::string french_text;
  // Seconds the client should wait before trying again; 0: no such advice.
  int retry_after = 0;
};

// A failure whose cause was already noted (by the database) or is not the client's business.
inline ApiError internal_failure() { return ApiError(500, k_internal_text); }

template <class T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : m_value(std::move(value)) {}
  Expected(ApiError e) : m_error(std::move(e)) {}

  bool ok() const { return m_value.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() { return *m_value; }
  const T& value() const { return *m_value; }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  ApiError& error() { return m_error; }
  const ApiError& error() const { return m_error; }

 private:
  // Not a variant: GCC 12 misreads moves of a variant nested in the store's Result.
  std::optional<T> m_value;
  ApiError m_error{500, ""};
};

// A store Result as an Expected: a failed read or write is a 500, whose cause the database
// already noted for the log.
template <class T>
Expected<T> stored(Result<T> r) {
  if (!r) return internal_failure();
  return std::move(r.value());
}
// A write that decided a refusal itself: the refusal, or the 500 of a failed transaction.
template <class T>
Expected<T> stored(Result<Expected<T>> r) {
  if (!r) return internal_failure();
  return std::move(r.value());
}

}  // namespace lw::api

// Takes the value out of an Expected, or returns its ApiError from the enclosing function.
#define LW_TRY(var, expr)                               \
  auto var##_x = (expr);                                \
  if (!var##_x.ok()) return std::move(var##_x.error()); \
  [[maybe_unused]] auto& var = var##_x.value()
