// The reference server under hostile or heavy load, as a process: slow clients, range floods,
// many downloads at once, a log nobody reads.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <vector>

#include "engine/io/files.h"
#include "support/server_process.h"

namespace {

using loom::test::ServerProcess;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBigFile = 2u << 20;

// A socket connected to the server from `source` (any address of 127/8 is loopback).
int connectFrom(const char* source, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, source, &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void sendText(int fd, const std::string& text) {
  [[maybe_unused]] auto n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

// What arrives until the server closes, or `waitMs` passes without a byte.
std::string readAll(int fd, int waitMs) {
  std::string out;
  char buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

long rssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

class ServerLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = loom::test::makeTempDir("loom-server-limits");
    const std::string tracks = root_ + "/DataDownload/TrackData";
    ASSERT_TRUE(engine::files::makeDirs(tracks));
    std::mt19937 rng(3);
    big_.resize(kBigFile);
    for (char& c : big_) c = static_cast<char>(rng());
    ASSERT_TRUE(engine::files::writeFile(tracks + "/big.ogg", big_));
    ASSERT_TRUE(engine::files::writeFile(tracks + "/small.bms", "0123456789"));
  }
  std::string root_;
  std::string big_;
};

TEST_F(ServerLimits, NormalClientIsAnsweredWhileFiftySlowOnesDrip) {
  ServerProcess server({"--root", root_, "--max-per-client", "32", "--request-timeout-ms", "2000"});
  ASSERT_TRUE(server.ok()) << server.error();
  std::vector<int> slow;
  for (int i = 0; i < 50; ++i) {
    const int fd = connectFrom("127.0.0.2", server.port());
    ASSERT_GE(fd, 0);
    sendText(fd, "GET /DataDownload/TrackData/big.ogg HTTP/1.1\r\n");
    slow.push_back(fd);
  }
  // Those past the per-address bound are told at once; the others hear nothing yet.
  std::vector<pollfd> polls;
  for (int fd : slow) polls.push_back({fd, POLLIN, 0});
  const auto until = Clock::now() + std::chrono::milliseconds(1000);
  while (Clock::now() < until) {
    int ready = ::poll(polls.data(), polls.size(), 50);
    if (ready >= 18) break;
  }
  int busy = 0;
  for (pollfd& p : polls) {
    if (p.revents & POLLIN) busy += readAll(p.fd, 50).rfind("HTTP/1.1 503", 0) == 0;
  }
  EXPECT_EQ(busy, 18);
  for (int fd : slow) sendText(fd, "X-Drip: 1\r\n");

  httplib::Client client("127.0.0.1", server.port());
  client.set_connection_timeout(1, 0);
  client.set_read_timeout(1, 0);
  auto res = client.Get("/DataDownload/TrackData/small.bms");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "0123456789");

  // The slow ones do not get to keep their slots: past the deadline they are told and closed.
  int timedOut = 0;
  for (int fd : slow) {
    timedOut += readAll(fd, 4000).find("HTTP/1.1 408") != std::string::npos;
    ::close(fd);
  }
  EXPECT_EQ(timedOut, 32);
}

TEST_F(ServerLimits, RangesAreServedUpToAFewAndRefusedBeyond) {
  ServerProcess server({"--root", root_});
  ASSERT_TRUE(server.ok()) << server.error();
  httplib::Client client("127.0.0.1", server.port());
  const std::string path = "/DataDownload/TrackData/big.ogg";

  auto one = client.Get(path, {{"Range", "bytes=10-19"}});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->status, 206);
  EXPECT_EQ(one->body, big_.substr(10, 10));
  EXPECT_EQ(one->get_header_value("Content-Range"), "bytes 10-19/" + std::to_string(kBigFile));

  auto four = client.Get(path, {{"Range", "bytes=0-0,5-6,-3,100-199"}});
  ASSERT_TRUE(four);
  EXPECT_EQ(four->status, 206);
  EXPECT_EQ(four->get_header_value("Content-Type").rfind("multipart/byteranges; boundary=", 0), 0u);
  EXPECT_NE(four->body.find(big_.substr(5, 2)), std::string::npos);
  EXPECT_LT(four->body.size(), kBigFile);

  std::string flood = "bytes=";
  for (int i = 0; i < 1000; ++i)
    flood += (i ? "," : "") + std::string("0-") + std::to_string(kBigFile - 1);
  auto refused = client.Get(path, {{"Range", flood}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 416);
  EXPECT_LT(refused->body.size(), 1000u);

  auto outside = client.Get(path, {{"Range", "bytes=99999999-"}});
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->status, 416);
  EXPECT_EQ(outside->get_header_value("Content-Range"), "bytes */" + std::to_string(kBigFile));
  // A header that is not a byte range is ignored: the whole file.
  auto odd = client.Get(path, {{"Range", "lines=1-2"}});
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->status, 200);
  EXPECT_EQ(odd->body.size(), kBigFile);
}

TEST_F(ServerLimits, MemoryStaysBoundedWhileTwoHundredClientsDownload) {
  ServerProcess server({"--root", root_, "--max-per-client", "256"});
  ASSERT_TRUE(server.ok()) << server.error();
  const long before = rssKb(server.pid());
  std::atomic<int> whole{0};
  std::atomic<long> peak{0};
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak.load(), rssKb(server.pid()));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<std::thread> clients;
  for (int i = 0; i < 200; ++i) {
    clients.emplace_back([&] {
      const int fd = connectFrom("127.0.0.1", server.port());
      if (fd < 0) return;
      sendText(
          fd,
          "GET /DataDownload/TrackData/big.ogg HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
      const std::string answer = readAll(fd, 5000);
      ::close(fd);
      const std::size_t body = answer.find("\r\n\r\n");
      whole += answer.rfind("HTTP/1.1 200", 0) == 0 && body != std::string::npos &&
               answer.size() - body - 4 == kBigFile;
    });
  }
  for (auto& t : clients) t.join();
  done = true;
  sampler.join();
  EXPECT_EQ(whole, 200);
  // Read whole per request, 200 copies would be 400 MB; streamed, far less than that.
  EXPECT_LT(peak - before, 100 * 1024) << "peak " << peak << " kB, before " << before << " kB";
}

TEST_F(ServerLimits, LogLinesAreUnambiguousAndNeverStallWhenStdoutIsNotRead) {
  const std::string log = root_ + "/server.log";
  ServerProcess server({"--root", root_, "--log-file", log});
  ASSERT_TRUE(server.ok()) << server.error();
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(2, 0);
  // Nobody reads the server's stdout in this test: far more than a pipe holds.
  const std::string filler(1024, 'a');
  for (int i = 0; i < 300; ++i) {
    auto res = client.Post("/", nlohmann::json{{"method", "sendLog"}, {"log", filler}}.dump(),
                           "application/json");
    ASSERT_TRUE(res) << "request " << i;
    ASSERT_EQ(res->status, 200);
  }
  const std::string tricky =
      "a\\nb \xE2\x80\xA8 c \xE2\x80\xA9 d \xE2\x80\xAE e \xE2\x81\xA6 f \xC2\x85";
  auto res = client.Post("/", nlohmann::json{{"method", "sendLog"}, {"log", tricky}}.dump(),
                         "application/json");
  ASSERT_TRUE(res);
  const std::string text = engine::files::readFile(log).value_or("");
  const std::size_t at = text.rfind(" a\\\\nb ");
  ASSERT_NE(at, std::string::npos) << text.substr(text.size() > 200 ? text.size() - 200 : 0);
  EXPECT_EQ(text.substr(at + 1), "a\\\\nb \\u2028 c \\u2029 d \\u202e e \\u2066 f \\u0085\n");
}

}  // namespace
