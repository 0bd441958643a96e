// The preview fetcher over TLS: it talks to a page whose certificate a trusted authority signed
// for the name it was reached by, and to nothing else.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "net/page_fetcher.h"
#include "support/test_server.h"

namespace lw::test {
namespace {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

// Goes through the shell with both output streams discarded, so the exit status is the one thing
// reported: true for 0, false for a failing or missing command.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A certificate authority of the test's own and a page certificate it signed for 127.0.0.2.
class Certificates {
 public:
  // Makes the files in dependency order, joined by && so that the first failing command stops the
  // rest and leaves ok false. The test has to check ok before it uses a file from dir.
  Certificates() : dir(make_temp_dir()) {
    auto d = dir.string();
    // The stream is a temporary, so it is closed and flushed at the semicolon, before openssl
    // reads the file as its -extfile below.
    std::ofstream(dir / "ext") << "subjectAltName=IP:127.0.0.2\n";
    // Four steps: the authority's key and certificate, the page's key and signing request, the
    // page certificate signed by that authority, and a self-signed one. The last carries the same
    // subject and IP address as the page certificate, so the two differ only in who signed them.
    ok = run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=LumenwickTestCA -keyout " + d +
             "/ca.key -out " + d + "/ca.pem") &&
         run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.2 -keyout " + d + "/page.key -out " + d +
             "/page.csr") &&
         run("openssl x509 -req -days 2 -in " + d + "/page.csr -CA " + d + "/ca.pem -CAkey " + d +
             "/ca.key -CAcreateserial -out " + d + "/page.pem -extfile " + d + "/ext") &&
         run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.2 -addext "
             "subjectAltName=IP:127.0.0.2 -keyout " +
             d + "/self.key -out " + d + "/self.pem");
  }
  ~Certificates() { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  bool ok = false;
};

// Serves one fixed page over TLS on 127.0.0.2 until destroyed.
class TlsPage {
 public:
  // Port 0 lets the system pick a free port, which is read back into port for the test. The first
  // accept is queued before the thread starts, because run() returns at once when it has no work.
  TlsPage(const std::filesystem::path& cert, const std::filesystem::path& key)
      : m_ctx(ssl::context::tls_server), m_acceptor(m_ioc, {asio::ip::make_address("127.0.0.2"), 0}) {
    m_ctx.use_certificate_chain_file(cert.string());
    m_ctx.use_private_key_file(key.string(), ssl::context::pem);
    port = m_acceptor.local_endpoint().port();
    accept();
    m_thread = std::thread([this] { m_ioc.run(); });
  }
  // A queued accept would keep run() busy for good, so stop() has to come before join(). The join
  // has to end before the members the thread uses are destroyed.
  ~TlsPage() {
    m_ioc.stop();
    m_thread.join();
  }
  unsigned short port = 0;

 private:
  // Takes one connection and queues itself again, so several clients can be served in turn. An
  // accept error ends the chain.
  void accept() {
    m_acceptor.async_accept([this](boost::system::error_code ec, tcp::socket s) {
      if (ec) return;
      // Nothing else owns the stream: each handler captures the shared pointer, which keeps it
      // alive until the last operation completes.
      auto stream = std::make_shared<ssl::stream<tcp::socket>>(std::move(s), m_ctx);
      // A client that breaks off the handshake only loses its own stream; the next accept does not
      // wait for the outcome.
      stream->async_handshake(ssl::stream_base::server, [stream](boost::system::error_code hec) {
        if (hec) return;
        auto buf = std::make_shared<std::array<char, 4096>>();
        // One read of up to 4096 bytes is enough, as the same page is sent whatever was asked. Its
        // error and length are ignored.
        stream->async_read_some(asio::buffer(*buf), [stream, buf](boost::system::error_code, std::size_t) {
          static const std::string body = "<html><head><title>Page chiffrée</title></head></html>";
          // Content-Length counts bytes: the é of the title takes two in UTF-8, and size() counts
          // both.
          auto out = std::make_shared<std::string>(
              "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nConnection: close\r\n\r\n" + body);
          // asio::buffer only points at the text, so the handler holds out until the write is
          // over.
          asio::async_write(*stream, asio::buffer(*out),
                            [stream, out](boost::system::error_code, std::size_t) {});
        });
      });
      accept();
    });
  }

  // Declared first and so destroyed last, after the acceptor that depends on it.
  asio::io_context m_ioc;
  ssl::context m_ctx;
  tcp::acceptor m_acceptor;
  std::thread m_thread;
};

TEST(PreviewTls, TrustsOnlyCertificatesFromKnownAuthoritiesForTheHostReached) {
  Certificates certs;
  ASSERT_TRUE(certs.ok) << "openssl could not make the test certificates";
  // The fetcher reads the system's authorities; here the test's own authority stands for them.
  ::setenv("SSL_CERT_FILE", (certs.dir / "ca.pem").c_str(), 1);
  // Both fetchers are built while SSL_CERT_FILE points at the test's authority.
  net::NetworkPageFetcher fetcher({preview::AddressGuard({"127.0.0.2"}), std::chrono::milliseconds(3000)});

  TlsPage signed_page(certs.dir / "page.pem", certs.dir / "page.key");
  auto good = fetcher.fetch(
      *preview::parse_web_address("https://127.0.0.2:" + std::to_string(signed_page.port) + "/"));
  ASSERT_EQ(good.kind, preview::FetchOutcome::Kind::Page) << good.error;
  EXPECT_NE(good.body.find("Page chiffrée"), std::string::npos);

  // Signed by nobody the fetcher trusts.
  TlsPage self_signed(certs.dir / "self.pem", certs.dir / "self.key");
  // The certificate names the right address, so its signer is the only reason left to refuse it.
  auto untrusted = fetcher.fetch(
      *preview::parse_web_address("https://127.0.0.2:" + std::to_string(self_signed.port) + "/"));
  EXPECT_EQ(untrusted.kind, preview::FetchOutcome::Kind::Failed);

  // Trusted, but for another host than the one in the address.
  net::NetworkPageFetcher other(
      {preview::AddressGuard({"::ffff:127.0.0.2"}), std::chrono::milliseconds(3000)});
  auto mismatch = other.fetch(
      *preview::parse_web_address("https://[::ffff:127.0.0.2]:" + std::to_string(signed_page.port) + "/"));
  EXPECT_EQ(mismatch.kind, preview::FetchOutcome::Kind::Failed)
      << "a certificate for 127.0.0.2 served as another name";
  ::unsetenv("SSL_CERT_FILE");
}

}  // namespace
}  // namespace lw::test
