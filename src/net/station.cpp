/*
 * Builds the version and log requests as small JSON objects naming a `method` and POSTs them
 * through the HTTP client. The URL is worked out from the current settings on each call, so a
 * change of server affects the next request. The version answer comes back to a callback, which
 * turns its body into a number or logs the failure; nothing here waits.
 */
#include "net/station.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/log.h"

namespace loom {
namespace {

// Enough of an unexpected answer to tell what came back, without flooding the console.
std::string excerpt(const std::string& body) {
  constexpr size_t kMax = 300;
  return body.size() <= kMax ? body : body.substr(0, kMax) + "...";
}

}  // namespace

std::string stationUrl(const StationConfig& config) {
  // scheme "://" authority [path][?query]; the port setting fills in only a missing port.
  std::string address = config.address;
  std::string scheme = "https";
  if (const size_t at = address.find("://"); at != std::string::npos) {
    scheme = address.substr(0, at);
    address.erase(0, at + 3);
  }
  const size_t end = address.find_first_of("/?#");
  std::string authority = address.substr(0, end);
  std::string rest = end == std::string::npos ? "" : address.substr(end);
  // The port follows the last ':' that is outside an IPv6 literal's brackets.
  const size_t colon = authority.rfind(':');
  const size_t bracket = authority.rfind(']');
  const bool hasPort = colon != std::string::npos &&
                       (bracket == std::string::npos || colon > bracket) &&
                       colon + 1 < authority.size();
  if (!hasPort) {
    // A bare trailing ':' counts as no port and is removed first, or "host:" would become
    // "host::8080".
    if (!authority.empty() && authority.back() == ':') authority.pop_back();
    authority += ":" + std::to_string(config.port);
  }
  // A query straight after the host needs a path before it: "?a=1" becomes "/?a=1".
  if (rest.empty() || rest[0] != '/') rest = "/" + rest;
  return scheme + "://" + authority + rest;
}

// Parsing runs with exceptions off, so malformed text comes back as a discarded value and ends as
// no version.
std::optional<std::int64_t> parseVersionAnswer(const std::string& body) {
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
  const auto version = answer.find("version");
  if (version == answer.end() || !version->is_number()) return std::nullopt;
  if (version->is_number_integer()) return version->get<std::int64_t>();
  const double value = version->get<double>();
  // 3.0 is accepted as 3, but 3.5 is not. The limit lies just under 2^53, up to which a double
  // holds each whole number exactly, and it keeps the cast below in range.
  if (!std::isfinite(value) || std::floor(value) != value || std::fabs(value) > 9.0e15) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(value);
}

Station::Station(engine::Http& http, StationConfig config)
    : http_(http), config_(std::move(config)) {}

void Station::configure(const std::string& address, int port) {
  config_.address = address;
  config_.port = port;
}

engine::RequestId Station::getVersion(VersionCallback onComplete, FailCallback onFailed) {
  const std::string body = nlohmann::json{{"method", "getVersion"}}.dump();
  // The callback holds only what it needs, not this station: it may outlive it.
  return http_.post(stationUrl(config_), body, config_.timeoutMs,
                    [onComplete = std::move(onComplete),
                     onFailed = std::move(onFailed)](const engine::HttpResponse& response) {
                      if (!response.completed) {
                        engine::log("Network Error : " + response.error);
                        if (onFailed) onFailed();
                        return;
                      }
                      // The HTTP status is not looked at here: the body alone decides.
                      const std::optional<std::int64_t> version = parseVersionAnswer(response.body);
                      if (!version) {
                        engine::log("Network Error : " + excerpt(response.body));
                        if (onFailed) onFailed();
                        return;
                      }
                      engine::log("Server Given Version : " + std::to_string(*version));
                      if (onComplete) onComplete(*version);
                    });
}

void Station::sendLog(const std::string& log) {
  // A line that is not valid UTF-8 is sent with replacement characters rather than dropped.
  const std::string body = nlohmann::json{{"method", "sendLog"}, {"log", log}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  http_.post(stationUrl(config_), body, config_.timeoutMs, [](const engine::HttpResponse&) {});
}

}  // namespace loom
