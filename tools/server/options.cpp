/*
 * Turns the argument list into an Options value or a single error message, and builds the help
 * text. parseOptions starts from the build_settings defaults, overwrites fields as flags arrive
 * and returns at the first bad one, so a caller gets either options or a reason. Numbers pass
 * through parseNumber and origins through isOrigin. Paths, the address and the database location
 * are stored as given; nothing is opened here.
 */
#include "options.h"

#include <charconv>

#include "build_settings.h"

namespace server {
namespace {

// from_chars takes no leading space or plus sign and reports overflow through ec, and ptr == end
// refuses trailing text, so "", " 80" and "80x" all fail. Read out only after true: "70000"
// against a maximum of 65535 returns false but leaves 70000 in it.
bool parseNumber(const std::string& text, long long min, long long max, long long& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && out >= min && out <= max;
}

// "scheme://host[:port]", as a browser sends it in Origin: no path, no spaces.
bool isOrigin(const std::string& text) {
  const std::size_t scheme = text.find("://");
  if (scheme == std::string::npos || scheme == 0) return false;
  const std::string rest = text.substr(scheme + 3);
  return !rest.empty() && rest.find_first_of("/ \t?#") == std::string::npos;
}

}  // namespace

std::string usage() {
  return "usage: tenvra-server [options]\n"
         "  --address ADDR    address to listen on (default 127.0.0.1)\n"
         "  --port N          port (default " +
         std::to_string(build_settings::kServerPort) +
         "; 0 picks a free one)\n"
         "  --root DIR        content root holding DataDownload/TrackData/ (default " +
         std::string(build_settings::kServerRoot) +
         ")\n"
         "  --version N       version answered to getVersion (default " +
         std::to_string(build_settings::kClientVersion) +
         ")\n"
         "  --log-file FILE   append sendLog lines to FILE as well as stdout\n"
         "  --cert FILE --key FILE   serve https with this certificate and key\n"
         "  --max-connections N   connections open at once (default 1024)\n"
         "  --max-per-client N    connections open at once from one address (default 256)\n"
         "  --request-timeout-ms N   time a request may take to arrive whole (default 10000)\n"
         "  --connection-life-ms N   no request starts on an older connection (default 120000)\n"
         "  --threads N       threads serving connections (default 4)\n"
         "  --log-file-bytes N   rotate the log file at this size, keeping FILE.1 (default "
         "67108864)\n"
         "  --log-rate N      sendLog lines a second from one address, burst 60 (default 5)\n"
         "  --site DIR        also serve the web site in DIR at /\n"
         "  --cors-origin ORIGIN   let pages of ORIGIN (https://host[:port]) call this server;\n"
         "                    repeatable, none by default\n"
         "  --database WHERE  the rankings' store: a SQLite file (default\n"
         "                    tenvra-rankings.sqlite) or postgresql://user@host:port/db\n"
         "  --no-rankings     answer no rankings methods\n"
         "  --submits-per-player N    plays one player may send a minute (default 10)\n"
         "  --submits-per-address N   plays and sign-ups one address may send a minute "
         "(default 60)\n"
         "  --help            this text\n"
         "POST / takes {\"method\": \"getVersion\"} or {\"method\": \"sendLog\", \"log\": TEXT};\n"
         "GET /DataDownload/TrackData/... serves files from the content root.\n";
}

// Expects the arguments without the program name. A repeated flag overwrites its earlier value,
// except --cors-origin, which adds to a list.
ParseResult parseOptions(const std::vector<std::string>& args) {
  Options o;
  o.port = build_settings::kServerPort;
  o.root = build_settings::kServerRoot;
  o.version = build_settings::kClientVersion;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--help" || flag == "-h") {
      // Parsing goes on after this, so a bad flag later in the list still ends in an error instead
      // of the help text.
      o.help = true;
      continue;
    }
    if (flag == "--no-rankings") {
      o.rankings = false;
      continue;
    }
    // Flags without a value are handled above, so they may come last. An unknown flag in last
    // place is reported here as missing its value.
    if (i + 1 >= args.size()) return {std::nullopt, "missing value after " + flag};
    // The value is taken whatever it looks like: "--root --help" sets the root to "--help" and
    // shows no help.
    const std::string& value = args[++i];
    long long number = 0;
    if (flag == "--address") {
      o.address = value;
    } else if (flag == "--port") {
      if (!parseNumber(value, 0, 65535, number)) return {std::nullopt, "bad port: " + value};
      o.port = static_cast<int>(number);
    } else if (flag == "--root") {
      o.root = value;
    } else if (flag == "--version") {
      if (!parseNumber(value, 0, 1LL << 53, number)) return {std::nullopt, "bad version: " + value};
      o.version = number;
    } else if (flag == "--log-file") {
      o.logFile = value;
    } else if (flag == "--cert") {
      o.certFile = value;
    } else if (flag == "--key") {
      o.keyFile = value;
    } else if (flag == "--submits-per-player" || flag == "--submits-per-address") {
      if (!parseNumber(value, 1, 1'000'000'000, number))
        return {std::nullopt, "bad value for " + flag + ": " + value};
      (flag == "--submits-per-player" ? o.submitsPerPlayer : o.submitsPerAddress) = number;
    } else if (flag == "--database") {
      o.database = value;
    } else if (flag == "--site") {
      o.site = value;
    } else if (flag == "--cors-origin") {
      if (!isOrigin(value)) return {std::nullopt, "bad origin: " + value};
      o.corsOrigins.push_back(value);
    } else if (flag == "--log-file-bytes") {
      // Both bounds are positive, so the later cast to an unsigned size keeps the value.
      if (!parseNumber(value, 4096, 1ll << 50, number))
        return {std::nullopt, "bad value for " + flag + ": " + value};
      o.logFileBytes = number;
    } else if (int* target = flag == "--max-connections"      ? &o.maxConnections
                             : flag == "--max-per-client"     ? &o.maxPerClient
                             : flag == "--request-timeout-ms" ? &o.requestTimeoutMs
                             : flag == "--connection-life-ms" ? &o.connectionLifeMs
                             : flag == "--threads"            ? &o.threads
                             : flag == "--log-rate"           ? &o.logLinesPerSecond
                                                              : nullptr) {
      // A flag that matched none of the six names leaves target null and falls to the
      // unknown-option branch. The upper bound fits an int, so the cast below loses nothing, and
      // zero is refused for all six.
      if (!parseNumber(value, 1, 1'000'000, number))
        return {std::nullopt, "bad value for " + flag + ": " + value};
      *target = static_cast<int>(number);
    } else {
      return {std::nullopt, "unknown option: " + flag};
    }
  }
  // Checked after the loop because the two flags may come in either order. An empty value counts
  // as not given.
  if (o.certFile.empty() != o.keyFile.empty()) {
    return {std::nullopt, "--cert and --key go together"};
  }
  return {o, ""};
}

}  // namespace server
