/*
 * Answers HTTP requests on a loopback port with the one fault chosen at construction. An accept
 * thread hands each connection to its own thread, which reads the request head, counts it, writes
 * the answer and closes the socket. The fault, root and large jacket are set before the accept
 * thread starts and only read afterwards, so they need no lock. The loops that wait on sockets
 * poll for at most 50 ms at a time, so they soon notice the stop flag set by the destructor.
 */
#include "support/fault_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

#include "engine/io/files.h"
#include "engine/sdl/image_codec.h"

namespace loom::test {
namespace {

bool sendAll(int fd, const std::string& data) {
  std::size_t at = 0;
  while (at < data.size()) {
    // One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
    // has gone into a failed send; without it SIGPIPE could end the test process.
    const ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

std::string randomBytes(std::size_t n) {
  // The fixed seed gives the same bytes in every run.
  std::mt19937 rng(7);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

std::string answer200(const std::string& type, const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

bool endsWith(const std::string& s, const std::string& tail) {
  // The size test comes first, as the unsigned subtraction would wrap for a string shorter than
  // the tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string makeJpeg(int side) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return {};
  for (int y = 0; y < side; ++y) {
    // Rows lie pitch bytes apart, which may exceed side * 4, so the offset is taken in bytes
    // before the cast.
    auto* row =
        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch);
    // Red grows with x and green with y: at side 4096, x 2048 gives 2048 * 255 / 4096 = 127.
    for (int x = 0; x < side; ++x)
      row[x] = 0xff000000u | (static_cast<std::uint32_t>(x * 255 / side) << 16) |
               (static_cast<std::uint32_t>(y * 255 / side) << 8) | 0x60u;
  }
  // A failed encoding gives an empty string, as a failed surface does.
  std::string jpeg = engine::encodeSurface(s, engine::ImageFormat::Jpeg).value_or("");
  SDL_FreeSurface(s);
  return jpeg;
}

const char* faultName(Fault fault) {
  switch (fault) {
    case Fault::Html:
      return "html";
    case Fault::Empty:
      return "empty";
    case Fault::Garbage:
      return "garbage";
    case Fault::CutShort:
      return "cutShort";
    case Fault::HugeLength:
      return "hugeLength";
    case Fault::SlowDrip:
      return "slowDrip";
    case Fault::ServerError:
      return "serverError";
    case Fault::RedirectLoop:
      return "redirectLoop";
    case Fault::CutJacket:
      return "cutJacket";
    case Fault::HugeJackets:
      return "hugeJackets";
  }
  return "";
}

FaultServer::FaultServer(Fault fault, std::string root) : fault_(fault), root_(std::move(root)) {
  if (fault_ == Fault::HugeJackets) hugeJacket_ = makeJpeg(kHugeJacketSide);
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // The port stays zero, so bind picks a free one and getsockname reads it back into addr.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // On a failure here port_ stays 0, so ok() is false and no thread starts.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return;
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

FaultServer::~FaultServer() {
  // The order matters: the acceptor is joined first so that no connection is added later, and the
  // listener is closed last because the accept loop polls it. Connection threads never take the
  // mutex, so joining them under it cannot deadlock.
  stopping_ = true;
  if (acceptor_.joinable()) acceptor_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::thread& t : connections_) t.join();
  if (listener_ >= 0) ::close(listener_);
}

void FaultServer::acceptLoop() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    // Closing here covers every return from answer(). Finished threads stay in the list until the
    // destructor joins them.
    connections_.emplace_back([this, fd] {
      answer(fd);
      ::close(fd);
    });
  }
}

void FaultServer::answer(int fd) {
  // The request head, up to its blank line (or a bound), so the client sees an answer to it.
  std::string request;
  char buf[4096];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !stopping_) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // A client that leaves before its head is complete gets no answer and is not counted.
    if (n <= 0) return;
    request.append(buf, static_cast<std::size_t>(n));
  }
  // Counted before anything is sent, so a client that has its answer is already in the count.
  ++requests_;
  const std::size_t sp1 = request.find(' ');
  const std::size_t sp2 = request.find(' ', sp1 + 1);
  // "GET /a?b HTTP/1.1" has spaces at 3 and 8, so the target is the 4 characters from 4, "/a?b".
  const std::string target = sp1 == std::string::npos || sp2 == std::string::npos
                                 ? "/"
                                 : request.substr(sp1 + 1, sp2 - sp1 - 1);
  if (fault_ == Fault::CutJacket || fault_ == Fault::HugeJackets) {
    const std::string path = target.substr(0, target.find('?'));
    const bool jacket = endsWith(path, "/jacket.jpg");
    const auto file = path.find("..") == std::string::npos ? engine::files::readFile(root_ + path)
                                                           : std::optional<std::string>();
    if (!file) {
      sendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else if (jacket && fault_ == Fault::CutJacket) {
      // With no length given, the close is the only end the client sees, so HTTP itself doesn't
      // show that half is missing.
      sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\n\r\n" +
                      file->substr(0, file->size() / 2));
    } else {
      sendAll(fd, answer200(jacket ? "image/jpeg" : "application/octet-stream",
                            jacket ? hugeJacket_ : *file));
    }
    return;
  }
  switch (fault_) {
    case Fault::CutJacket:
    case Fault::HugeJackets:
      break;
    case Fault::Html:
      sendAll(fd, answer200("text/html; charset=utf-8",
                            "<!DOCTYPE html><html><head><title>Sign in</title></head><body>"
                            "<h1>Welcome to the station network</h1><p>Please accept the terms "
                            "to continue.</p></body></html>"));
      break;
    case Fault::Empty:
      sendAll(fd, answer200("audio/ogg", ""));
      break;
    case Fault::Garbage:
      sendAll(fd, answer200("audio/ogg", randomBytes(48 * 1024)));
      break;
    case Fault::CutShort:
      sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: audio/ogg\r\nConnection: close\r\n\r\n" +
                      randomBytes(20 * 1024));
      break;
    case Fault::HugeLength:
      // The claimed length is 10 * 1024^3, beyond 32 bits, while only 65536 bytes follow.
      sendAll(fd,
              "HTTP/1.1 200 OK\r\nContent-Type: audio/ogg\r\nContent-Length: 10737418240\r\n"
              "Connection: close\r\n\r\n" +
                  randomBytes(64 * 1024));
      break;
    case Fault::SlowDrip:
      if (!sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: audio/ogg\r\nConnection: close\r\n\r\n"))
        return;
      // The first byte goes out at once. Each due time is counted from the last one, so the pace
      // doesn't drift with the polling.
      for (auto next = std::chrono::steady_clock::now(); !stopping_;) {
        if (std::chrono::steady_clock::now() >= next) {
          if (!sendAll(fd, "x")) return;
          next += std::chrono::seconds(2);
        }
        pollfd p{fd, POLLIN, 0};
        // A recv of 0 means the client has closed, which ends the drip without waiting for a send
        // to fail.
        if (::poll(&p, 1, 50) > 0 && ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) == 0) return;
      }
      break;
    case Fault::ServerError:
      sendAll(fd,
              "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\n"
              "Content-Length: 21\r\nConnection: close\r\n\r\n<h1>Server error</h1>");
      break;
    case Fault::RedirectLoop:
      // The target keeps its query, so a client that follows gets the same answer until it gives
      // up.
      sendAll(fd, "HTTP/1.1 302 Found\r\nLocation: " + target +
                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      break;
  }
}

}  // namespace loom::test
