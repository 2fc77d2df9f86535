/*
 * Moves bytes over one non-blocking socket, through OpenSSL when there is a session and directly
 * otherwise. Each transfer tries its call first, turns to wait, which polls the socket, when the
 * call would block, and then tries again. On a TLS stream the handshake comes before the first
 * read or write. The destructor ends the session before it shuts down and closes the socket.
 */
#include "stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace server {

// Non-blocking mode is what makes the deadlines hold: a call returns at once and wait does the
// waiting.
Stream::Stream(int fd, SSL_CTX* tls) : fd_(fd) {
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  if (tls) {
    ssl_ = SSL_new(tls);
    if (ssl_) SSL_set_fd(ssl_, fd_);
  }
}

Stream::~Stream() {
  if (ssl_) {
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  // A close with unread input resets the connection, and the client may then lose the answer
  // just sent (a 408, say): say we are done, and read what is still coming for a moment.
  ::shutdown(fd_, SHUT_WR);
  // Set once, so a client that keeps sending cannot put off the close by sending more.
  const auto until = Clock::now() + std::chrono::milliseconds(200);
  char buf[4096];
  while (wait(false, until) && ::recv(fd_, buf, sizeof buf, 0) > 0) {
  }
  ::close(fd_);
}

bool Stream::wait(bool forWrite, Clock::time_point deadline) {
  for (;;) {
    // Rounded up, so that a false answer means the deadline has really passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    // Slices of at most 1000 ms keep the value within an int; a slice without events just loops
    // until the deadline.
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    // An error or hang-up on the socket counts as ready too: the caller's next read or write then
    // reports it.
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

bool Stream::handshake(Clock::time_point deadline) {
  if (!ssl_) return true;
  for (;;) {
    const int rc = SSL_accept(ssl_);
    if (rc == 1) return true;
    const int err = SSL_get_error(ssl_, rc);
    if (err == SSL_ERROR_WANT_READ) {
      if (!wait(false, deadline)) return false;
    } else if (err == SSL_ERROR_WANT_WRITE) {
      if (!wait(true, deadline)) return false;
    } else {
      return false;
    }
  }
}

long Stream::readSome(char* buf, std::size_t size, Clock::time_point deadline) {
  for (;;) {
    if (ssl_) {
      // Tried before any wait, because OpenSSL may already hold decrypted bytes that a poll on the
      // socket cannot show.
      const int rc = SSL_read(ssl_, buf, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
      if (rc > 0) return rc;
      const int err = SSL_get_error(ssl_, rc);
      if (err == SSL_ERROR_ZERO_RETURN) return 0;
      if (err == SSL_ERROR_WANT_READ) {
        if (!wait(false, deadline)) return -1;
      } else if (err == SSL_ERROR_WANT_WRITE) {
        if (!wait(true, deadline)) return -1;
      } else {
        return -1;
      }
      continue;
    }
    const ssize_t n = ::recv(fd_, buf, size, 0);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    if (!wait(false, deadline)) return -1;
  }
}

bool Stream::writeAll(std::string_view data, int stallMs) {
  while (!data.empty()) {
    // Renewed on each pass, so a long transfer has no limit on its total time.
    const auto deadline = Clock::now() + std::chrono::milliseconds(stallMs);
    if (ssl_) {
      const int rc = SSL_write(ssl_, data.data(),
                               static_cast<int>(std::min<std::size_t>(data.size(), 1 << 30)));
      if (rc > 0) {
        data.remove_prefix(static_cast<std::size_t>(rc));
        continue;
      }
      // `data` is unchanged here, so the retry passes the same pointer and length, as OpenSSL
      // requires by default.
      const int err = SSL_get_error(ssl_, rc);
      if (err == SSL_ERROR_WANT_WRITE) {
        if (!wait(true, deadline)) return false;
      } else if (err == SSL_ERROR_WANT_READ) {
        if (!wait(false, deadline)) return false;
      } else {
        return false;
      }
      continue;
    }
    const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!wait(true, deadline)) return false;
  }
  return true;
}

}  // namespace server
