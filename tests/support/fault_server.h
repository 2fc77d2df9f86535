// A resource server that gets everything wrong in one chosen way, on a free loopback port:
// for the tests that show a bad network or server never leaves a bad file behind.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace loom::test {

enum class Fault {
  Html,          // 200 with a captive portal's sign-in page
  Empty,         // 200 with an empty body
  Garbage,       // 200 with random bytes
  CutShort,      // 200 without a length, the connection closed part way
  HugeLength,    // 200 claiming 10 GiB, then a little data
  SlowDrip,      // 200, then a byte every two seconds
  ServerError,   // 500
  RedirectLoop,  // 302 back to the same address, for ever
  // These serve the files under a track tree as they are, except every jacket:
  CutJacket,    // the first half of the real jacket, no length, then the connection closed
  HugeJackets,  // a valid JPEG of kHugeJacketSide a side, as large as the bounds allow
};

inline constexpr int kHugeJacketSide = 4096;
// A smooth JPEG of `side` pixels a side (tens of kilobytes on the wire, megabytes decoded).
std::string makeJpeg(int side);

const char* faultName(Fault fault);
inline constexpr Fault kAllFaults[] = {Fault::Html,        Fault::Empty,       Fault::Garbage,
                                       Fault::CutShort,    Fault::HugeLength,  Fault::SlowDrip,
                                       Fault::ServerError, Fault::RedirectLoop};

class FaultServer {
 public:
  // `root` holds "DataDownload/TrackData/..." for the modes that serve real files.
  explicit FaultServer(Fault fault, std::string root = LOOM_TEST_SERVER_ROOT);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Requests answered so far.
  int requests() const { return requests_; }

 private:
  void acceptLoop();
  void answer(int fd);

  Fault fault_;
  std::string root_;
  std::string hugeJacket_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
};

}  // namespace loom::test
