// GET /api/og over real sockets: pages served by a small server on loopback, with the guard
// allowing exactly 127.0.0.2 so that everything else on loopback must stay out of reach.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/page_fetcher.h"
#include "support/test_server.h"
#include "util/text.h"

namespace lw::test {
namespace {

using json = nlohmann::json;

// Answers canned responses by path and counts the requests it got.
class PageServer {
 public:
  using Reply = std::function<std::string(const std::string& path)>;

  // Binds to port 0 so that the system picks a free port, then reads the choice back into port.
  // The thread starts last, once the socket and the port are set. The reply function returns the
  // raw HTTP response to send, or the word HANG to leave the client waiting.
  PageServer(const char* ip, Reply reply) : m_reply(std::move(reply)) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 64) != 0)
      throw std::runtime_error(std::string("cannot listen on ") + ip);
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    m_accept = std::thread([this] { accept_loop(); });
  }

  // The order matters. Setting m_stop releases the accept loop and hanging replies, then joining
  // the accept thread ensures nobody appends to m_workers while the loop walks it. The listening
  // socket is closed last because the accept loop polls it.
  ~PageServer() {
    m_stop = true;
    m_accept.join();
    for (auto& t : m_workers) t.join();
    ::close(m_fd);
  }

  // Workers count under the same lock. Asking for a path never requested adds an entry of zero,
  // which leaves total_hits() unchanged.
  int hits(const std::string& path) {
    std::lock_guard lock(m_mutex);
    return m_hits[path];
  }
  int total_hits() {
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (auto& [p, c] : m_hits) n += c;
    return n;
  }
  bool stopping() const { return m_stop; }

  unsigned short port = 0;

 private:
  void accept_loop() {
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      // The 50 millisecond timeout brings the loop back to check m_stop even when no client
      // connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept(m_fd, nullptr, nullptr);
      if (c < 0) continue;
      m_workers.emplace_back([this, c] { serve(c); });
    }
  }

  void serve(int c) {
    std::string req;
    char buf[4096];
    // A request may arrive in several pieces, so reading goes on until the blank line that ends
    // the headers, or until the client closes.
    while (req.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, static_cast<std::size_t>(n));
    }
    auto sp = req.find(' ');
    // For "GET /page HTTP/1.1" the spaces are at 3 and 9, so five characters from position 4 give
    // "/page". A connection closed without a request gives an empty path and is still counted, so
    // total_hits() notices bare connections too.
    std::string path = sp == std::string::npos ? "" : req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
    {
      std::lock_guard lock(m_mutex);
      ++m_hits[path];
    }
    // Called outside the lock, and possibly from several workers at once, so a reply function must
    // not change shared state unprotected.
    std::string out = m_reply(path);
    if (out == "HANG") {
      while (!m_stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else {
      std::size_t sent = 0;
      while (sent < out.size()) {
        // send() may take only part of the data, hence the loop. Without MSG_NOSIGNAL, writing to
        // a client that has closed would raise SIGPIPE and end the whole test program.
        ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the reader stopped at its limit
        sent += static_cast<std::size_t>(n);
      }
    }
    ::close(c);
  }

  int m_fd = -1;
  Reply m_reply;
  // Written by the destructor while the accept thread and the workers read it.
  std::atomic<bool> m_stop{false};
  std::thread m_accept;
  std::vector<std::thread> m_workers;
  std::mutex m_mutex;
  std::map<std::string, int> m_hits;
};

// Announces that the connection closes, matching serve(), which sends one response per connection.
// Each line in extra must end with its own CRLF, since the blank line after the headers follows
// directly.
std::string response(int status, const std::string& type, const std::string& body,
                     const std::string& extra = "") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" +
         body;
}

std::string redirect(const std::string& to) {
  return response(302, "text/html", "", "Location: " + to + "\r\n");
}

// The title tag differs from og:title so that a test can tell which was used. The entity and the
// relative image address check decoding and resolving.
const char* k_page =
    "<html><head><title>Repli</title>"
    "<meta property=\"og:title\" content=\"Forge &amp; Cie\">"
    "<meta property=\"og:description\" content=\"Les nouvelles de la forge\">"
    "<meta property=\"og:image\" content=\"/cover.png\">"
    "<meta property=\"og:site_name\" content=\"Forge\">"
    "</head><body>corps</body></html>";

class PreviewFetchTest : public ::testing::Test {
 protected:
  // The high rate keeps these tests clear of the limit, which has its own test below. The page
  // servers call reply() only when a request arrives, by which time the ports it uses are known.
  PreviewFetchTest()
      : loopback("127.0.0.1", [](const std::string&) { return response(200, "text/html", k_page); }),
        pages("127.0.0.2", [this](const std::string& path) { return reply(path); }),
        server({.configure =
                    [](api::Config& c) {
                      c.preview_allowed_addresses = {"127.0.0.2"};
                      c.previews_per_minute = 1000;
                    }}),
        fetcher({server.services().preview_guard, std::chrono::milliseconds(1500)}) {
    // Must come before the first preview request, so that it goes through this fetcher and its
    // short time limit.
    server.services().page_fetcher = &fetcher;
    token = register_user(server.client(), "lecteur", "lecteur@example.org")["access_token"];
  }

  std::string at(const std::string& path) { return "http://127.0.0.2:" + std::to_string(pages.port) + path; }
  std::string secret() { return "http://127.0.0.1:" + std::to_string(loopback.port) + "/secret"; }

  std::string reply(const std::string& path) {
    if (path == "/page" || path == "/counted") return response(200, "text/html; charset=utf-8", k_page);
    // Each hop writes its target differently: a path, a full address, a relative name and an
    // address without a scheme. From /r0 there are four redirects to /page, from /r1 three.
    if (path == "/r0") return redirect("/r1");
    if (path == "/r1") return redirect(at("/r2"));
    if (path == "/r2") return redirect("r3");
    if (path == "/r3") return redirect("//127.0.0.2:" + std::to_string(pages.port) + "/page");
    if (path == "/to-loopback") return redirect(secret());
    if (path == "/to-localhost")
      return redirect("http://localhost:" + std::to_string(loopback.port) + "/secret");
    if (path == "/to-script") return redirect("javascript:alert(1)");
    if (path == "/image") return response(200, "image/png", "\x89PNG");
    if (path == "/huge") {
      // Three mebibytes of padding follow a complete page, so all the facts lie in its first
      // bytes.
      std::string body = std::string(k_page) + std::string(3 * 1024 * 1024, 'x');
      return response(200, "text/html", body);
    }
    if (path == "/hang") return "HANG";
    return response(404, "text/html", "<title>Absente</title>");
  }

  HttpResult og(const std::string& url) {
    return server.client().get("/api/og?url=" + percent_encode(url), bearer(token));
  }

  // Encodes everything but the unreserved characters, so that a question mark or ampersand in the
  // address stays inside the url parameter. A colon, 0x3A, uses digits 3 and 10 and becomes %3A.
  // The loop takes unsigned char because a negative value would index outside the table.
  static std::string percent_encode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
    return out;
  }

  PageServer loopback;  // stands for a service on the server's own machine
  PageServer pages;
  // Declared after the page servers and before the fetcher, whose construction reads the guard
  // from it. Members are destroyed in reverse, so the page servers outlive both.
  TestServer server;
  net::NetworkPageFetcher fetcher;
  std::string token;
};

TEST_F(PreviewFetchTest, AnswersTheOpenGraphFactsOfAPage) {
  auto r = og(at("/page"));
  ASSERT_EQ(r.status, 200) << r.body;
  auto j = r.json();
  EXPECT_EQ(j["url"], at("/page"));
  EXPECT_EQ(j["title"], "Forge & Cie");
  EXPECT_EQ(j["description"], "Les nouvelles de la forge");
  // The page gives only a path; the answer carries the full address, resolved against the page.
  EXPECT_EQ(j["image"], at("/cover.png"));
  EXPECT_EQ(j["site_name"], "Forge");
}

TEST_F(PreviewFetchTest, RefusesAddressesOutsideThePublicInternet) {
  auto port = std::to_string(loopback.port);
  // These paths are served from the allowed address, so the first request goes through and the
  // refusal has to come from checking the redirect's target.
  const char* refused[] = {"/to-loopback", "/to-localhost", "/to-script"};
  for (const char* path : refused) {
    auto r = og(at(path));
    EXPECT_EQ(r.status, 400) << path << ": " << r.body;
    EXPECT_TRUE(r.json().contains("error")) << path;
  }
  const std::string direct[] = {
      secret(),
      "http://localhost:" + port + "/secret",
      "http://2130706433:" + port + "/secret",  // 127.0.0.1 written as one number
      "http://0.0.0.0:" + port + "/secret",
      "http://[::1]:" + port + "/secret",
      "http://[::ffff:127.0.0.1]:" + port + "/secret",
      "http://169.254.169.254/latest/meta-data/",
      "http://10.0.0.1/",
      "http://192.168.1.1/",
      "file:///etc/passwd",
      "ftp://127.0.0.2/",
      "javascript:alert(1)",
      "http://user:pw@127.0.0.2/",
  };
  for (const auto& url : direct) {
    auto r = og(url);
    EXPECT_EQ(r.status, 400) << url << ": " << r.body;
    EXPECT_TRUE(r.json().contains("error")) << url;
  }
  // The status alone would not show whether a connection was made before the refusal; the counter
  // does.
  EXPECT_EQ(loopback.total_hits(), 0) << "a refused address was reached";
}

TEST_F(PreviewFetchTest, FollowsAtMostThreeRedirects) {
  auto three = og(at("/r1"));
  ASSERT_EQ(three.status, 200) << three.body;
  // The answer names the page finally reached, not the address asked for.
  EXPECT_EQ(three.json()["url"], at("/page"));
  EXPECT_EQ(three.json()["title"], "Forge & Cie");
  auto four = og(at("/r0"));
  EXPECT_EQ(four.status, 502) << four.body;
  // Only the chain of three reached the page: the longer one was given up before its last hop.
  EXPECT_EQ(pages.hits("/page"), 1);
}

TEST_F(PreviewFetchTest, ReportsPagesItCannotUse) {
  // Three different reasons: a type that is not HTML, a 404 that nevertheless has a title, and a
  // server that never replies. The last is released only when the page server is destroyed, so the
  // fetcher has to give up by itself.
  for (const char* path : {"/image", "/missing", "/hang"}) {
    auto r = og(at(path));
    EXPECT_EQ(r.status, 502) << path << ": " << r.body;
    EXPECT_FALSE(r.json().value("error", "").empty()) << path;
  }
  // Closed port: nothing listens there.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Binding to port 0 finds a free port, and closing the socket leaves it without a listener, so
  // connecting there is refused.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  auto closed = ntohs(a.sin_port);
  ::close(fd);
  EXPECT_EQ(og("http://127.0.0.2:" + std::to_string(closed) + "/").status, 502);
}

TEST_F(PreviewFetchTest, ReadsOnlyTheHeadOfAHugePage) {
  auto r = og(at("/huge"));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json()["title"], "Forge & Cie");
}

TEST_F(PreviewFetchTest, CachesAnswersForAnHour) {
  ASSERT_EQ(og(at("/counted")).status, 200);
  ASSERT_EQ(og(at("/counted")).status, 200);
  EXPECT_EQ(pages.hits("/counted"), 1);
  // One millisecond past the hour, on the test server's own clock, so nothing really waits.
  server.clock.advance_ms(60 * 60 * 1000 + 1);
  token = register_user(server.client(), "plus-tard",
                        "plus-tard@example.org")["access_token"];  // the first expired
  ASSERT_EQ(og(at("/counted")).status, 200);
  EXPECT_EQ(pages.hits("/counted"), 2);
}

TEST_F(PreviewFetchTest, NeedsASignedInUserAndAnAddress) {
  // Without a token the request is turned away before any page is fetched, as the count at the end
  // confirms.
  EXPECT_EQ(server.client().get("/api/og?url=" + percent_encode(at("/page"))).status, 401);
  auto none = server.client().get("/api/og", bearer(token));
  EXPECT_EQ(none.status, 400);
  EXPECT_TRUE(none.json().contains("error"));
  EXPECT_EQ(pages.total_hits(), 0);
}

TEST(PreviewRateLimit, CountsPerUser) {
  PageServer pages("127.0.0.2", [](const std::string&) { return response(200, "text/html", k_page); });
  TestServer server({.configure = [](api::Config& c) {
    c.preview_allowed_addresses = {"127.0.0.2"};
    c.previews_per_minute = 2;
  }});
  net::NetworkPageFetcher fetcher({server.services().preview_guard});
  server.services().page_fetcher = &fetcher;
  auto a = register_user(server.client(), "alpha", "alpha@example.org")["access_token"].get<std::string>();
  auto b = register_user(server.client(), "beta", "beta@example.org")["access_token"].get<std::string>();
  // The address is percent-encoded by hand. Each number is a different page, so a new number is
  // never answered from the cache.
  auto url = [&](int i) {
    return "/api/og?url=http%3A%2F%2F127.0.0.2%3A" + std::to_string(pages.port) + "%2F" + std::to_string(i);
  };
  EXPECT_EQ(server.client().get(url(1), bearer(a)).status, 200);
  EXPECT_EQ(server.client().get(url(2), bearer(a)).status, 200);
  // The third new page within the minute exceeds the allowance of two. This refusal also means
  // page 3 is not cached when the second user asks for it below, so that request uses their own
  // allowance.
  auto limited = server.client().get(url(3), bearer(a));
  EXPECT_EQ(limited.status, 429);
  EXPECT_TRUE(limited.header("retry-after").has_value());
  EXPECT_EQ(server.client().get(url(1), bearer(a)).status, 200) << "a cached answer costs nothing";
  EXPECT_EQ(server.client().get(url(3), bearer(b)).status, 200) << "another user has their own allowance";
  // Just over a minute later, the first user may fetch a new page again.
  server.clock.advance_ms(61 * 1000);
  EXPECT_EQ(server.client().get(url(4), bearer(a)).status, 200);
}

}  // namespace
}  // namespace lw::test
