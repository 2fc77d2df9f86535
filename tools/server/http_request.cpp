#include "http_request.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace server {
namespace {

bool isTokenChar(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  return std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) ==
         std::string_view::npos;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool containsToken(std::string_view list, std::string_view token) {
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    if (lower(trim(list.substr(start, end - start))) == token) return true;
    start = end + 1;
  }
  return false;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint64_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

const std::string* RequestHead::header(std::string_view lowerName) const {
  for (const auto& [name, value] : headers) {
    if (name == lowerName) return &value;
  }
  return nullptr;
}

bool RequestHead::keepAlive() const {
  const std::string* connection = header("connection");
  if (connection && containsToken(*connection, "close")) return false;
  if (minorVersion == 0) return connection && containsToken(*connection, "keep-alive");
  return true;
}

std::size_t findHeadEnd(std::string_view buffer) {
  const std::size_t crlf = buffer.find("\r\n\r\n");
  const std::size_t lf = buffer.find("\n\n");
  if (crlf == std::string_view::npos && lf == std::string_view::npos) return std::string_view::npos;
  if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf))
    return crlf + 4;
  return lf + 2;
}

HeadResult parseRequestHead(std::string_view text) {
  HeadResult result;
  if (text.size() > kMaxHeadBytes) {
    result.status = 431;
    result.error = "request head too large";
    return result;
  }
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.empty()) {
    result.error = "empty request";
    return result;
  }

  RequestHead head;
  const std::string_view requestLine = lines[0];
  const std::size_t sp1 = requestLine.find(' ');
  const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || requestLine.find(' ', sp2 + 1) != std::string_view::npos) {
    result.error = "malformed request line";
    return result;
  }
  const std::string_view method = requestLine.substr(0, sp1);
  const std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = requestLine.substr(sp2 + 1);
  if (method.empty() || !std::all_of(method.begin(), method.end(), [](char c) {
        return isTokenChar(static_cast<unsigned char>(c));
      })) {
    result.error = "malformed method";
    return result;
  }
  if (target.empty() || target[0] != '/' || std::any_of(target.begin(), target.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
      })) {
    result.error = "malformed target";
    return result;
  }
  if (version == "HTTP/1.1") {
    head.minorVersion = 1;
  } else if (version == "HTTP/1.0") {
    head.minorVersion = 0;
  } else {
    result.status = 505;
    result.error = "unsupported HTTP version";
    return result;
  }
  head.method = std::string(method);
  head.target = std::string(target);

  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) {
      result.error = "malformed header line";
      return result;
    }
    const std::string_view name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(),
                     [](char c) { return isTokenChar(static_cast<unsigned char>(c)); })) {
      result.error = "malformed header name";
      return result;
    }
    const std::string_view value = trim(line.substr(colon + 1));
    if (std::any_of(value.begin(), value.end(), [](char c) {
          const auto u = static_cast<unsigned char>(c);
          return (u < 0x20 && u != '\t') || u == 0x7f;
        })) {
      result.error = "control character in a header";
      return result;
    }
    head.headers.emplace_back(lower(name), std::string(value));
  }
  result.head = std::move(head);
  result.status = 200;
  return result;
}

std::optional<std::string> decodePath(std::string_view target) {
  const std::size_t query = target.find('?');
  if (query != std::string_view::npos) target = target.substr(0, query);
  std::string out;
  out.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    char c = target[i];
    if (c == '%') {
      if (i + 2 >= target.size()) return std::nullopt;
      const int hi = hexValue(target[i + 1]);
      const int lo = hexValue(target[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    out += c;
  }
  return out;
}

RangeResult parseRanges(std::string_view header, std::uint64_t size) {
  RangeResult result;
  header = trim(header);
  if (header.substr(0, 6) != "bytes=") return result;
  std::vector<ByteRange> wanted;
  std::size_t start = 6;
  std::size_t count = 0;
  while (start <= header.size()) {
    std::size_t end = header.find(',', start);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view spec = trim(header.substr(start, end - start));
    start = end + 1;
    if (spec.empty()) continue;  // "a-b, ,c-d" has empty elements that count for nothing
    if (++count > kMaxRanges) {
      result.verdict = RangeVerdict::Unsatisfiable;
      result.ranges.clear();
      return result;
    }
    const std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return {};  // not a range set: serve the whole file
    const auto firstText = trim(spec.substr(0, dash));
    const auto lastText = trim(spec.substr(dash + 1));
    ByteRange r;
    if (firstText.empty()) {
      const auto suffix = number(lastText);
      if (!suffix) return {};
      if (*suffix == 0 || size == 0) continue;
      r.first = *suffix >= size ? 0 : size - *suffix;
      r.last = size - 1;
    } else {
      const auto first = number(firstText);
      if (!first) return {};
      std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
      if (!lastText.empty()) {
        const auto parsed = number(lastText);
        if (!parsed || *parsed < *first) return {};
        last = *parsed;
      }
      if (*first >= size) continue;
      r.first = *first;
      r.last = std::min(last, size - 1);
    }
    wanted.push_back(r);
  }
  if (count == 0) return {};
  if (wanted.empty()) {
    result.verdict = RangeVerdict::Unsatisfiable;
    return result;
  }
  result.verdict = RangeVerdict::Partial;
  result.ranges = std::move(wanted);
  return result;
}

}  // namespace server
