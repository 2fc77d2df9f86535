// `station`: the game's client of its own server. Small JSON requests POSTed to the server's root
// path; answers arrive through the HTTP client's poll(), never blocking the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "build_settings.h"
#include "engine/io/http.h"

namespace loom {

inline constexpr int kStationTimeoutMs = 5000;

struct StationConfig {
  // Scheme and host ("https://game.example"), optionally with a port and a path; "https://" is
  // assumed when no scheme is given, and `port` applies only when the address names none.
  std::string address = build_settings::kServerAddress;
  int port = build_settings::kServerPort;
  int timeoutMs = kStationTimeoutMs;
};

// The address every request is POSTed to.
std::string stationUrl(const StationConfig& config);

// The `version` of a getVersion answer: a JSON object whose `version` is a whole number.
std::optional<std::int64_t> parseVersionAnswer(const std::string& body);

class Station {
 public:
  using VersionCallback = std::function<void(std::int64_t version)>;
  using FailCallback = std::function<void()>;

  explicit Station(engine::Http& http, StationConfig config = {});

  // Points later requests at another server (run configuration: flag or environment).
  void configure(const std::string& address, int port);
  const StationConfig& config() const { return config_; }
  // The HTTP client it sends through (an engine's: the station is only good while it lives).
  const engine::Http& client() const { return http_; }
  void setTimeout(int timeoutMs) { config_.timeoutMs = timeoutMs; }

  // Exactly one of the two runs, once, from inside the HTTP client's poll(); either may be
  // empty. Cancel the returned id through the HTTP client to drop the answer.
  engine::RequestId getVersion(VersionCallback onComplete, FailCallback onFailed = {});

  // Sent and forgotten: the answer, or the failure, is dropped.
  void sendLog(const std::string& log);

 private:
  engine::Http& http_;
  StationConfig config_;
};

}  // namespace loom
