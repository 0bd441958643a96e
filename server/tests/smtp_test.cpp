// The SMTP mailer against a scripted relay on loopback.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <thread>

#include "net/smtp_mailer.h"

namespace lw::net {
namespace {

using boost::asio::ip::tcp;

// Accepts one connection, answers each command from `replies` (by its first word) and keeps
// what was received.
class FakeRelay {
 public:
  // Port 0 lets the system pick a free port, which port() reads back. The acceptor is bound and
  // listening once its initializer is done, so a client may connect before the thread reaches
  // accept.
  explicit FakeRelay(std::string rcpt_reply = "250 OK")
      : m_acceptor(m_ioc, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)),
        m_rcpt_reply(std::move(rcpt_reply)) {
    // Started in the body, after the members are built, because serve() uses the acceptor and the
    // scripted reply at once.
    m_thread = std::thread([this] { serve(); });
  }
  // Waits for serve() to return, so a test that makes a relay must also connect to it, then send
  // QUIT or close the connection.
  ~FakeRelay() { m_thread.join(); }
  unsigned short port() const { return m_acceptor.local_endpoint().port(); }
  std::string transcript;  // commands, one per line
  std::string data;        // the DATA payload as sent

 private:
  void say(tcp::socket& s, const std::string& line) {
    boost::asio::write(s, boost::asio::buffer(line + "\r\n"));
  }
  // One buffer serves the whole connection: read_until may take in bytes past its delimiter, and
  // these must stay there for the next read.
  void serve() {
    tcp::socket s(m_ioc);
    m_acceptor.accept(s);
    boost::asio::streambuf buf;
    boost::system::error_code ec;
    say(s, "220 relay ready");
    for (;;) {
      auto n = boost::asio::read_until(s, buf, "\r\n", ec);
      if (ec) return;
      // n counts the delimiter too, so 2 is taken off: "DATA\r\n" gives n = 6 and the line "DATA".
      std::string line(boost::asio::buffers_begin(buf.data()),
                       boost::asio::buffers_begin(buf.data()) + static_cast<long>(n) - 2);
      buf.consume(n);
      transcript += line + "\n";
      if (line.rfind("EHLO", 0) == 0) {
        // The hyphen after the code says that more lines follow; the space in the next reply marks
        // the last one.
        say(s, "250-relay");
        say(s, "250 8BITMIME");
      } else if (line.rfind("RCPT", 0) == 0) {
        say(s, m_rcpt_reply);
      } else if (line == "DATA") {
        say(s, "354 go on");
        // The payload ends at a line holding a single dot. m includes that ending, so data keeps
        // it for the tests to check.
        auto m = boost::asio::read_until(s, buf, "\r\n.\r\n", ec);
        if (ec) return;
        data.assign(boost::asio::buffers_begin(buf.data()),
                    boost::asio::buffers_begin(buf.data()) + static_cast<long>(m));
        buf.consume(m);
        say(s, "250 queued");
      } else if (line == "QUIT") {
        say(s, "221 bye");
        return;
      } else {
        say(s, "250 OK");
      }
    }
  }

  boost::asio::io_context m_ioc;
  tcp::acceptor m_acceptor;
  std::string m_rcpt_reply;
  std::thread m_thread;
};

TEST(Smtp, SendsAWellFormedMessage) {
  FakeRelay relay;
  {
    // The inner scope destroys the mailer before the transcript and the payload are examined.
    SmtpMailer mailer({"127.0.0.1", relay.port(), "noreply@lw.test"});
    auto sent = mailer.send("alice@x.fr", "Ton code", "Code : 1234\n.ligne avec un point\nfin\n");
    ASSERT_TRUE(sent.ok()) << sent.error();
  }
  EXPECT_NE(relay.transcript.find("MAIL FROM:<noreply@lw.test>\n"), std::string::npos);
  EXPECT_NE(relay.transcript.find("RCPT TO:<alice@x.fr>\n"), std::string::npos);
  // The encoded word is the Base64 of "Ton code".
  EXPECT_NE(relay.data.find("Subject: =?UTF-8?B?VG9uIGNvZGU=?=\r\n"), std::string::npos) << relay.data;
  // Line ends are CRLF and a leading dot is doubled.
  EXPECT_NE(relay.data.find("\r\n\r\nCode : 1234\r\n..ligne avec un point\r\nfin\r\n"), std::string::npos)
      << relay.data;
  EXPECT_EQ(relay.data.substr(relay.data.size() - 5), "\r\n.\r\n");
}

TEST(Smtp, RefusedRecipientIsAnError) {
  FakeRelay relay("550 no such user");
  // Declared after the relay, so destroyed before it: the relay's join comes once the mailer is
  // gone.
  SmtpMailer mailer({"127.0.0.1", relay.port(), "noreply@lw.test"});
  auto sent = mailer.send("ghost@x.fr", "Sujet", "texte");
  ASSERT_FALSE(sent.ok());
  EXPECT_NE(sent.error().find("550"), std::string::npos) << sent.error();
  // Closing without QUIT ends the relay's loop.
}

TEST(Smtp, AddressesWithLineBreaksAreNotSent) {
  SmtpMailer mailer({"127.0.0.1", 9, "noreply@lw.test"});
  EXPECT_FALSE(mailer.send("a@x.fr>\r\nRCPT TO:<b@y.fr", "s", "t").ok());
}

TEST(Smtp, ParsesRelayAddresses) {
  auto full = parse_smtp_url("smtp://mail.example:2525");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->host, "mail.example");
  EXPECT_EQ(full->port, 2525);
  EXPECT_EQ(parse_smtp_url("smtp://localhost")->port, 25);
  // In turn: another scheme, an empty host, port zero, a port above 65535, and a letter after the
  // digits.
  for (const char* bad : {"http://x:25", "smtp://", "smtp://x:0", "smtp://x:99999", "smtp://x:2a"})
    EXPECT_FALSE(parse_smtp_url(bad).has_value()) << bad;
}

}  // namespace
}  // namespace lw::net
