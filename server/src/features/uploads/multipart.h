#pragma once
// multipart/form-data read as it arrives: part headers are gathered (bounded), part contents are
// handed on in pieces, so a part of any size passes through without being held.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lw::api::uploads {

struct PartHead {
  std::string name;                     // the form field
  std::optional<std::string> filename;  // as sent, undecoded beyond the header's quoting
  std::string content_type;             // as declared, lower-cased; never trusted for safety
};

class MultipartReader {
 public:
  class Handler {
   public:
    virtual ~Handler() = default;
    // Each returns false to stop reading (the handler keeps why).
    virtual bool begin_part(const PartHead& head) = 0;
    virtual bool part_data(std::string_view bytes) = 0;
    virtual bool end_part() = 0;
  };

  MultipartReader(std::string boundary, Handler& handler);
  // False when the body is malformed or the handler stopped; `malformed()` tells which.
  bool feed(std::string_view bytes);
  // The closing delimiter was read.
  bool complete() const { return m_state == State::Done; }
  bool malformed() const { return m_malformed; }

 private:
  enum class State { Preamble, AfterDelimiter, Headers, Data, Done };
  bool step();
  bool fail();

  std::string m_delimiter;  // "\r\n--" + boundary
  Handler& m_handler;
  State m_state = State::Preamble;
  std::string m_pending;
  bool m_malformed = false;
};

// The boundary of a "multipart/form-data; boundary=…" type, if that is what it is.
std::optional<std::string> form_boundary(std::string_view content_type);
// The field name and file name of a part's Content-Disposition value.
std::optional<PartHead> parse_disposition(std::string_view value);

}  // namespace lw::api::uploads
