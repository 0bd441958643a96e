#pragma once
// JSON written straight into a string, for the large answers (pages of messages) where building a
// tree first would cost more than the rest of the request. Keys are written as given: they are
// the code's own ASCII names. Text that is not valid UTF-8 is written with U+FFFD in its place.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lw {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : m_out(out) {}

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  // The key of the next value inside an object.
  JsonWriter& key(std::string_view name);

  JsonWriter& string(std::string_view text);
  JsonWriter& number(std::int64_t n);
  JsonWriter& boolean(bool b);
  JsonWriter& null();
  JsonWriter& string_or_null(const std::optional<std::string>& text) { return text ? string(*text) : null(); }
  // Already serialised JSON, as one value.
  JsonWriter& raw(std::string_view json);

 private:
  void before_value();

  std::string& m_out;
  // One entry per open container: whether it holds a value yet.
  std::vector<bool> m_filled;
  bool m_after_key = false;
};

// `text` as a JSON string literal, quotes included, appended to `out`.
void append_json_string(std::string& out, std::string_view text);

}  // namespace lw
