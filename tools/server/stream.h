// One client connection's bytes, plain or TLS, with every wait bounded: reads by a deadline the
// caller sets for the whole request, writes by how long the client may take no data at all.
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <cstddef>
#include <string_view>

namespace server {

using Clock = std::chrono::steady_clock;

class Stream {
 public:
  // Takes `fd` (closed by the destructor). With a TLS context the stream speaks TLS.
  Stream(int fd, SSL_CTX* tls);
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // The TLS handshake (nothing for plain streams); false when it fails or misses `deadline`.
  bool handshake(Clock::time_point deadline);
  // Some bytes into `buf`: their count, 0 at the end of the stream, -1 on an error or when
  // `deadline` passes first.
  long readSome(char* buf, std::size_t size, Clock::time_point deadline);
  // All of `data`; false on an error or when the client takes nothing for `stallMs`.
  bool writeAll(std::string_view data, int stallMs);

 private:
  // Waits for the socket to become readable or writable; false when `deadline` passes.
  bool wait(bool forWrite, Clock::time_point deadline);

  int fd_;
  SSL* ssl_ = nullptr;
};

}  // namespace server
