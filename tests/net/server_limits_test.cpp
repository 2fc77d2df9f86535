// The reference server under hostile or heavy load, as a process: slow clients, range floods,
// many downloads at once, a log nobody reads.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>
#include <vector>

#include "engine/io/files.h"
#include "support/run_command.h"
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

// One answer on a kept-alive connection: its head and a body of its Content-Length; empty when
// the server closes first or says nothing for `waitMs`.
std::string readAnswer(int fd, int waitMs) {
  std::string out;
  char buf[65536];
  for (;;) {
    const std::size_t headEnd = out.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      const std::size_t at = out.find("Content-Length: ");
      const std::size_t length = at < headEnd ? std::stoul(out.substr(at + 16)) : 0;
      if (out.size() >= headEnd + 4 + length) return out;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return {};
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// True when the server closes the connection within `waitMs`.
bool closedWithin(int fd, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, waitMs) <= 0) return false;
  char c;
  return ::recv(fd, &c, 1, 0) <= 0;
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
    ASSERT_TRUE(engine::files::makeDirs(tracks + "/t"));
    std::mt19937 rng(3);
    big_.resize(kBigFile);
    for (char& c : big_) c = static_cast<char>(rng());
    ASSERT_TRUE(engine::files::writeFile(tracks + "/big.ogg", big_));
    ASSERT_TRUE(engine::files::writeFile(tracks + "/t/01.bms", "0123456789"));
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
  auto res = client.Get("/DataDownload/TrackData/t/01.bms");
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

// Two hundred players behind one address (a school, a carrier's NAT) all download at once with
// the shipped limits.
TEST_F(ServerLimits, MemoryStaysBoundedWhileTwoHundredClientsFromOneAddressDownload) {
  ServerProcess server({"--root", root_});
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
  ServerProcess server({"--root", root_, "--log-file", log, "--log-rate", "100000"});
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

// Kept-alive connections that sit idle between requests do not hold the slots against a
// newcomer: when the slots run short the longest idle one is closed first.
TEST_F(ServerLimits, KeptAliveHoldersFromManyAddressesLeaveRoomForANewClient) {
  ServerProcess server({"--root", root_, "--max-connections", "64"});
  ASSERT_TRUE(server.ok()) << server.error();
  const std::string request = "GET /DataDownload/TrackData/t/01.bms HTTP/1.1\r\nHost: x\r\n\r\n";
  std::vector<int> holders;
  int answered = 0;
  for (int i = 0; i < 96; ++i) {
    const std::string from = "127.0.0." + std::to_string(10 + i % 8);
    const int fd = connectFrom(from.c_str(), server.port());
    ASSERT_GE(fd, 0);
    sendText(fd, request);
    answered += readAnswer(fd, 2000).rfind("HTTP/1.1 200", 0) == 0;
    holders.push_back(fd);
  }
  EXPECT_EQ(answered, 96);
  // The holders ask again, as a client keeping its connection warm does.
  int open = 0;
  for (int fd : holders) {
    sendText(fd, request);
    open += readAnswer(fd, 500).rfind("HTTP/1.1 200", 0) == 0;
  }
  EXPECT_LE(open, 64);

  const auto start = Clock::now();
  const int fresh = connectFrom("127.0.0.99", server.port());
  ASSERT_GE(fresh, 0);
  sendText(fresh, request);
  const std::string answer = readAnswer(fresh, 1000);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  ::close(fresh);
  for (int fd : holders) ::close(fd);
}

TEST_F(ServerLimits, AConnectionIsClosedWhenIdleTooLongAndAtTheEndOfItsLife) {
  const std::string request = "GET /DataDownload/TrackData/t/01.bms HTTP/1.1\r\nHost: x\r\n\r\n";
  {
    ServerProcess server({"--root", root_, "--request-timeout-ms", "300"});
    ASSERT_TRUE(server.ok()) << server.error();
    const int fd = connectFrom("127.0.0.1", server.port());
    sendText(fd, request);
    ASSERT_EQ(readAnswer(fd, 2000).rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_TRUE(closedWithin(fd, 2000));
    ::close(fd);
  }
  // A connection that keeps asking is ended once its life is over: told so on an answer, or
  // closed while it sits between two requests.
  ServerProcess server({"--root", root_, "--connection-life-ms", "500"});
  ASSERT_TRUE(server.ok()) << server.error();
  const int fd = connectFrom("127.0.0.1", server.port());
  const auto start = Clock::now();
  int answered = 0;
  bool ended = false;
  while (!ended && Clock::now() - start < std::chrono::seconds(5)) {
    sendText(fd, request);
    const std::string answer = readAnswer(fd, 2000);
    answered += answer.rfind("HTTP/1.1 200", 0) == 0;
    ended = answer.empty() ||
            (answer.find("Connection: close") != std::string::npos && closedWithin(fd, 1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ended);
  EXPECT_GE(answered, 5);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  ::close(fd);
}

// A flood of sendLog from several addresses, with nobody reading stdout: lines are cut to a
// bound, each address gets its burst and then a 429, the file is rotated at its size and the
// server's memory does not grow with what it was sent.
TEST_F(ServerLimits, ASendLogFloodLeavesTheLogWithinItsBounds) {
  const std::string log = root_ + "/flood.log";
  ServerProcess server({"--root", root_, "--log-file", log, "--log-file-bytes", "65536"});
  ASSERT_TRUE(server.ok()) << server.error();
  const long before = rssKb(server.pid());
  const std::string body =
      nlohmann::json{{"method", "sendLog"}, {"log", std::string(200 * 1024, 'x')}}.dump();
  const std::string post =
      "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;
  for (int a = 0; a < 4; ++a) {
    const std::string from = "127.0.0." + std::to_string(20 + a);
    const int fd = connectFrom(from.c_str(), server.port());
    ASSERT_GE(fd, 0);
    int stored = 0;
    int refused = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 90; ++i) {
      sendText(fd, post);
      const std::string answer = readAnswer(fd, 2000);
      stored += answer.rfind("HTTP/1.1 200", 0) == 0;
      refused += answer.rfind("HTTP/1.1 429", 0) == 0;
    }
    ::close(fd);
    // The burst of 60, and the 5 a second that came back while the flood was sent (a slow,
    // sanitized build on a busy machine takes longer over it).
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(stored, 60) << from;
    EXPECT_LE(stored, 61 + static_cast<int>(5 * seconds)) << from << " in " << seconds << " s";
    EXPECT_EQ(stored + refused, 90) << from;
  }
  const std::string now = engine::files::readFile(log).value_or("");
  const std::string older = engine::files::readFile(log + ".1").value_or("");
  EXPECT_LE(now.size(), 65536u);
  EXPECT_GT(older.size(), 60000u);
  EXPECT_LE(older.size(), 65536u);
  std::size_t longest = 0;
  for (std::size_t at = 0, end; (end = now.find('\n', at)) != std::string::npos; at = end + 1)
    longest = std::max(longest, end - at);
  EXPECT_LT(longest, 2200u);
  EXPECT_NE(now.find("x [202752 bytes cut]\n"), std::string::npos);
#ifndef LOOM_TEST_SANITIZED
  // (The sanitizer's quarantine keeps freed blocks resident, so only a plain build can tell.)
  EXPECT_LT(rssKb(server.pid()) - before, 20 * 1024);
#else
  (void)before;
#endif
}

// A log file that is a FIFO ends the start with an error at once, with or without a reader.
TEST_F(ServerLimits, ALogFileThatIsAFifoDoesNotHoldTheStart) {
  const std::string fifo = root_ + "/log.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "with a reader" : "without a reader");
    const int readFd = reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const auto start = Clock::now();
    ServerProcess server({"--root", root_, "--log-file", fifo});
    EXPECT_FALSE(server.ok());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    if (readFd >= 0) ::close(readFd);
  }
}

// stdout sent to a file keeps what was there and every line the server wrote, in order.
TEST_F(ServerLimits, StdoutRedirectedToAFileIsAppendedTo) {
  const std::string out = root_ + "/stdout.txt";
  ASSERT_TRUE(engine::files::writeFile(out, "kept\n"));
  const std::string script =
      "s=" + loom::test::serverBinary() + "; out=" + out +
      "; \"$s\" --port 0 --no-rankings --root " + root_ +
      " >>\"$out\" 2>&1 & pid=$!; for i in $(seq 100); do grep -q listening \"$out\" && break; "
      "sleep 0.05; done; port=$(grep -o '[0-9]*$' \"$out\" | tail -1); "
      "curl -s -o /dev/null -d '{\"method\":\"sendLog\",\"log\":\"hello\"}' "
      "http://127.0.0.1:$port/; sleep 0.2; kill $pid; wait $pid";
  const auto run = loomtest::runCommand(script);
  EXPECT_EQ(run.code, 0);
  const std::string text = engine::files::readFile(out).value_or("");
  const std::size_t listening = text.find("listening on");
  const std::size_t hello = text.find(" hello\n");
  const std::size_t stopped = text.find("stopped\n");
  EXPECT_EQ(text.rfind("kept\n", 0), 0u) << text;
  EXPECT_NE(listening, std::string::npos) << text;
  EXPECT_NE(hello, std::string::npos) << text;
  EXPECT_NE(stopped, std::string::npos) << text;
  EXPECT_TRUE(listening < hello && hello < stopped) << text;
}

}  // namespace
