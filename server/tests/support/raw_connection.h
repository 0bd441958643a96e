#pragma once
// A plain TCP connection to the server on loopback, for tests about connections themselves:
// nothing is sent or read unless the test says so, and reads give up after a generous bound.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lw::test {

class RawConnection {
 public:
  explicit RawConnection(unsigned short port, int read_bound_s = 30) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_fd < 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("connect");
    timeval tv{read_bound_s, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawConnection() { ::close(m_fd); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False once the server has closed its side.
  bool send(std::string_view bytes) {
    return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  // Reads one answer whose body is announced by Content-Length; its status, or 0 when the
  // connection ended (or the bound ran out) first.
  int read_answer() {
    for (;;) {
      auto end = m_buffer.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::size_t length = 0;
        auto at = m_buffer.find("Content-Length: ");
        if (at != std::string::npos && at < end) length = std::stoul(m_buffer.substr(at + 16));
        if (m_buffer.size() >= end + 4 + length) {
          int status = m_buffer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(m_buffer.substr(9, 3)) : 0;
          m_last = m_buffer.substr(0, end + 4 + length);
          m_buffer.erase(0, end + 4 + length);
          return status;
        }
      }
      if (!fill()) return 0;
    }
  }
  const std::string& last_answer() const { return m_last; }

  // Reads and drops whatever comes until the server closes; false if the read bound ran out
  // first, i.e. the server kept the connection open.
  bool wait_closed() {
    for (;;) {
      char buf[4096];
      ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET || errno == EPIPE;
    }
  }

 private:
  bool fill() {
    char buf[4096];
    ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    m_buffer.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  int m_fd = -1;
  std::string m_buffer;
  std::string m_last;
};

}  // namespace lw::test
