/*
 * Sends one plain-text mail per call over a fresh, blocking SMTP connection. `SmtpMailer::send`
 * builds the whole message first, then a `Conversation` takes the relay through the commands in
 * order, each waiting for its reply before the next goes out. The relay comes from settings that
 * `parse_smtp_url` can read from a URL.
 */
#include "net/smtp_mailer.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <charconv>
#include <istream>

namespace lw::net {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::optional<SmtpSettings> parse_smtp_url(const std::string& url) {
  const std::string scheme = "smtp://";
  if (url.rfind(scheme, 0) != 0) return std::nullopt;
  auto rest = url.substr(scheme.size());
  if (auto slash = rest.find('/'); slash != std::string::npos) rest.resize(slash);
  SmtpSettings s;
  auto colon = rest.rfind(':');
  s.host = rest.substr(0, colon);
  if (colon != std::string::npos) {
    auto port = rest.substr(colon + 1);
    unsigned v = 0;
    auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), v);
    // The whole text after the colon must be a number from 1 to 65535, so an empty port or `25x`
    // is refused.
    if (ec != std::errc() || p != port.data() + port.size() || v == 0 || v > 65535) return std::nullopt;
    s.port = static_cast<unsigned short>(v);
  }
  if (s.host.empty()) return std::nullopt;
  return s;
}

namespace {

class Conversation {
 public:
  explicit Conversation(tcp::socket& s) : m_s(s) {}

  // Reads one (possibly multi-line) reply; true when its code is the expected class.
  bool expect(char first_digit) {
    boost::system::error_code ec;
    for (;;) {
      asio::read_until(m_s, m_buf, "\r\n", ec);
      if (ec) return false;
      std::istream in(&m_buf);
      std::string line;
      std::getline(in, line);
      if (line.size() < 4) return false;
      // A dash after the three-digit code announces more lines; only the last line decides and is
      // kept for `last()`.
      if (line[3] == '-') continue;
      m_last = line;
      return line[0] == first_digit;
    }
  }
  bool say(const std::string& line, char expect_digit) {
    boost::system::error_code ec;
    asio::write(m_s, asio::buffer(line + "\r\n"), ec);
    return !ec && expect(expect_digit);
  }
  const std::string& last() const { return m_last; }

 private:
  tcp::socket& m_s;
  asio::streambuf m_buf;
  std::string m_last;
};

// Headers are fixed ASCII; a line break in an address would inject commands.
bool clean(const std::string& s) { return s.find_first_of("\r\n<>") == std::string::npos; }

}  // namespace

Status SmtpMailer::send(const std::string& to, const std::string& subject, const std::string& text) {
  // Both addresses are pasted into commands and headers as they are, so they are checked before
  // anything is sent.
  if (!clean(to) || !clean(m_settings.from)) return Error{"unsafe address"};
  asio::io_context ioc;
  tcp::socket sock(ioc);
  boost::system::error_code ec;
  tcp::resolver resolver(ioc);
  auto eps = resolver.resolve(m_settings.host, std::to_string(m_settings.port), ec);
  if (!ec) asio::connect(sock, eps, ec);
  if (ec) return Error{"smtp connect: " + ec.message()};
  // A stalled relay must not hold a worker thread for good.
  timeval tv{10, 0};
  ::setsockopt(sock.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(sock.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

  std::string body;
  body += "From: Lumenwick <" + m_settings.from + ">\r\n";
  body += "To: <" + to + ">\r\n";
  body += "Subject: =?UTF-8?B?";
  {
    static const char* b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned val = 0;
    int bits = -6;
    for (unsigned char c : subject) {
      // Base64 by hand: `val` shifts bytes in, and `bits` is the shift of the next 6-bit group,
      // negative when more input is needed. "Hi" yields S and G in the loop, k from the four
      // leftover bits, then one `=`: `SGk=`.
      val = (val << 8) + c;
      bits += 8;
      while (bits >= 0) {
        out += b64[(val >> bits) & 0x3F];
        bits -= 6;
      }
    }
    if (bits > -6) out += b64[((val << 8) >> (bits + 8)) & 0x3F];
    while (out.size() % 4) out += '=';
    body += out;
  }
  body +=
      "?=\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: 8bit\r\n\r\n";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Dot-stuffing and CRLF line ends, as the DATA phase requires.
    if ((i == 0 || text[i - 1] == '\n') && text[i] == '.') body += '.';
    // Only a bare line feed gains a carriage return; an existing CRLF is left alone.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) body += '\r';
    body += text[i];
  }
  // `say` appends the final CRLF, which completes the lone dot that ends the message.
  body += "\r\n.";

  Conversation c(sock);
  // The relay speaks first, hence the bare `expect`. The chain stops at the first unexpected
  // reply; DATA wants a 3xx before the message may follow.
  bool ok = c.expect('2') && c.say("EHLO lumenwick", '2') &&
            c.say("MAIL FROM:<" + m_settings.from + ">", '2') && c.say("RCPT TO:<" + to + ">", '2') &&
            c.say("DATA", '3') && c.say(body, '2');
  if (!ok) return Error{"smtp refused: " + c.last()};
  (void)c.say("QUIT", '2');
  // The relay has already accepted the message, so the answer to QUIT changes nothing.
  return Ok{};
}

}  // namespace lw::net
