// The server's slot keeping on a virtual clock: who is closed to make room, who is refused, and
// what the sweep ends. Each connection is one end of a socket pair; the test reads the other.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "connection_table.h"
#include "log_rate.h"

namespace {

using server::ConnectionTable;
using namespace std::chrono_literals;

struct Peer {
  int server = -1;
  int client = -1;
  Peer() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      server = fds[0];
      client = fds[1];
    }
  }
  ~Peer() {
    ::close(server);
    ::close(client);
  }
  // What the server side sent, and whether it has shut its side.
  std::string heard(bool& shut) const {
    std::string out;
    char buf[1024];
    shut = false;
    for (;;) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return out;
      const ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) {
        shut = true;
        return out;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
  }
};

const ConnectionTable::Clock::time_point t0{};

TEST(ServerSlots, TheLongestIdleConnectionMakesRoomAndOnlyWhenNoneIsIdleIsANewcomerRefused) {
  ConnectionTable table({3, 2, 10s, 120s});
  Peer a, b, c, d, e;
  bool last = false;
  auto ha = table.open(a.server, false, "10.0.0.1", t0);
  auto hb = table.open(b.server, false, "10.0.0.2", t0);
  auto hc = table.open(c.server, false, "10.0.0.3", t0);
  // a and b each answered one request and went idle, b first; c is in a request.
  for (auto h : {hb, ha, hc}) ASSERT_TRUE(table.begin(h, last, t0 + 1s));
  table.end(hb, t0 + 2s);
  table.end(ha, t0 + 3s);

  auto hd = table.open(d.server, false, "10.0.0.4", t0 + 4s);
  bool shut = false;
  EXPECT_EQ(b.heard(shut), "");
  EXPECT_TRUE(shut) << "the longest idle one is closed";
  a.heard(shut);
  EXPECT_FALSE(shut);
  EXPECT_TRUE(table.begin(hd, last, t0 + 4s));
  EXPECT_FALSE(table.begin(hb, last, t0 + 4s)) << "a closed connection takes no request";
  table.close(hb);

  // a is idle still: it goes for e. Then nobody is idle: the next is refused with a 503.
  table.open(e.server, false, "10.0.0.5", t0 + 5s);
  a.heard(shut);
  EXPECT_TRUE(shut);
  table.close(ha);
  Peer f;
  auto hf = table.open(f.server, false, "10.0.0.6", t0 + 6s);
  const std::string refusal = f.heard(shut);
  EXPECT_EQ(refusal.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << refusal;
  EXPECT_NE(refusal.find("Retry-After: 1\r\n"), std::string::npos);
  EXPECT_NE(refusal.find("{\"error\":\"too many connections\"}"), std::string::npos);
  EXPECT_TRUE(shut);
  EXPECT_FALSE(table.begin(hf, last, t0 + 6s));
  EXPECT_EQ(table.slotsTaken(), 3);
}

TEST(ServerSlots, OneAddressGetsItsShareAndNoMore) {
  ConnectionTable table({10, 2, 10s, 120s});
  Peer a, b, c, d;
  table.open(a.server, false, "10.0.0.1", t0);
  table.open(b.server, false, "10.0.0.1", t0);
  table.open(c.server, false, "10.0.0.1", t0);
  table.open(d.server, false, "10.0.0.2", t0);
  bool shut = false;
  EXPECT_NE(c.heard(shut).find("too many connections from this address"), std::string::npos);
  EXPECT_EQ(d.heard(shut), "");
  EXPECT_EQ(table.slotsOf("10.0.0.1"), 2);
  EXPECT_EQ(table.slotsTaken(), 3);
}

TEST(ServerSlots, TheSweepEndsLateRequestsIdleConnectionsAndOldOnes) {
  ConnectionTable table({10, 10, 10s, 60s});
  Peer fresh, idle, old, busy, refused;
  bool last = false;
  table.open(fresh.server, false, "a", t0);
  auto hi = table.open(idle.server, false, "b", t0);
  auto ho = table.open(old.server, false, "c", t0);
  auto hb = table.open(busy.server, false, "d", t0);
  ASSERT_TRUE(table.begin(hi, last, t0));
  table.end(hi, t0 + 1s);
  ASSERT_TRUE(table.begin(hb, last, t0 + 1s));
  // old keeps asking every 5 s: never idle long, but its life ends.
  for (int s = 0; s < 60; s += 5) {
    ASSERT_TRUE(table.begin(ho, last, t0 + std::chrono::seconds(s)));
    EXPECT_FALSE(last);
    table.end(ho, t0 + std::chrono::seconds(s) + 100ms);
  }
  ASSERT_TRUE(table.begin(ho, last, t0 + 60s));
  EXPECT_TRUE(last) << "the first request past its life is its last";
  table.end(ho, t0 + 60s);

  table.sweep(t0 + 10s);
  bool shut = false;
  const std::string told = fresh.heard(shut);
  EXPECT_EQ(told.rfind("HTTP/1.1 408 Request Timeout\r\n", 0), 0u) << told;
  EXPECT_TRUE(shut);
  idle.heard(shut);
  EXPECT_FALSE(shut) << "idle 9 s of 10";
  table.sweep(t0 + 11s);
  idle.heard(shut);
  EXPECT_TRUE(shut);
  busy.heard(shut);
  EXPECT_FALSE(shut) << "a long answer under way is not cut at its life";
  table.sweep(t0 + 60s + 1ms);
  old.heard(shut);
  EXPECT_TRUE(shut);
  table.sweep(t0 + 120s);
  busy.heard(shut);
  EXPECT_TRUE(shut) << "but at twice it";
}

TEST(ServerSlots, AHundredRequestsAreAConnectionsLast) {
  ConnectionTable table({10, 10, 10s, 120s});
  Peer a;
  auto h = table.open(a.server, false, "a", t0);
  bool last = false;
  for (int i = 1; i <= ConnectionTable::kMaxRequestsPerConnection; ++i) {
    ASSERT_TRUE(table.begin(h, last, t0));
    EXPECT_EQ(last, i == ConnectionTable::kMaxRequestsPerConnection);
    table.end(h, t0);
  }
}

TEST(ServerLogRate, EachAddressHasABurstThenASteadyRate) {
  server::RateLimiter rate(5, 60, 2);
  const server::RateLimiter::Clock::time_point start{};
  int taken = 0;
  for (int i = 0; i < 100; ++i) taken += rate.take("a", start);
  EXPECT_EQ(taken, 60);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(rate.take("b", start)) << "another address has its own";
  EXPECT_FALSE(rate.take("a", start + 100ms));
  EXPECT_TRUE(rate.take("a", start + 200ms));
  // The table is bounded: a third address waits until a full bucket can be dropped.
  EXPECT_FALSE(rate.take("c", start + 1s));
  EXPECT_TRUE(rate.take("c", start + 13s));
}

}  // namespace
