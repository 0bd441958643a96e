/*
 * Keeps one symmetric key in a file and uses it to seal short secrets and to derive sub-keys.
 * seal() writes the nonce, then the tag and ciphertext, and open() relies on that layout. A key
 * file of the wrong size is an error and is not replaced, since nothing sealed under the old key
 * would open with a new one.
 */
#include "auth/secret_key.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "auth/tokens.h"

namespace lw::auth {

Result<SecretKey> SecretKey::load_or_create(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (in) {
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != crypto_secretbox_KEYBYTES)
      return Error{"secret key file " + file.string() + " must hold exactly 32 bytes"};
    return SecretKey(std::move(bytes));
  }
  auto bytes = random_bytes(crypto_secretbox_KEYBYTES);
  // O_EXCL refuses an existing file, so a key that is there but could not be read, or that another
  // process has just created, is not overwritten.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return Error{"cannot create " + file.string() + ": " + std::strerror(errno)};
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // fsync() stands before ok so that it runs even after a short write.
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  if (!ok) return Error{"cannot write " + file.string()};
  return SecretKey(std::move(bytes));
}

std::string SecretKey::seal(std::string_view plain) const {
  // 24 bytes of nonce and 16 of tag: 20 bytes of plain text seal to 60.
  std::string out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        reinterpret_cast<const unsigned char*>(m_key.data()));
  return out;
}

std::optional<std::string> SecretKey::open(std::string_view sealed) const {
  // Anything under 40 bytes would make the subtraction below wrap around; exactly 40 is a sealed
  // empty text.
  if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  std::string out(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
  // The tag is checked here, so a changed byte or another key gives nullopt, not garbled text.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()),
                                 nonce + crypto_secretbox_NONCEBYTES,
                                 sealed.size() - crypto_secretbox_NONCEBYTES, nonce,
                                 reinterpret_cast<const unsigned char*>(m_key.data())) != 0)
    return std::nullopt;
  return out;
}

std::string SecretKey::derive(std::string_view purpose) const { return keyed_hash(m_key, purpose); }

}  // namespace lw::auth
