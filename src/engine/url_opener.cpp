/*
 * Passes http and https addresses to a replaceable opener, or to the platform's own when none is
 * set, and refuses other schemes.
 */
#include "engine/url_opener.h"

#include "engine/log.h"

namespace engine {
namespace {

UrlOpener& opener() {
  static UrlOpener o;
  return o;
}

bool webAddress(const std::string& url) {
  // Matches the prefix exactly, so an upper-case scheme is refused.
  return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

}  // namespace

bool openUrl(const std::string& url) {
  if (!webAddress(url)) {
    log("Not a web address: " + url);
    return false;
  }
  log("Open URL: " + url);
  if (opener()) return opener()(url);
  return systemOpenUrl(url);
}

void setUrlOpener(UrlOpener o) {
  opener() = std::move(o);
}

}  // namespace engine
