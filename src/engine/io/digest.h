// Content digests: a downloaded file is known good when its digest is the one expected.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// SHA-1 of `data` as 40 lower-case hexadecimal characters.
std::string sha1Hex(std::string_view data);

// True when `hex` names the same digest as `expected`, ignoring case.
bool sameDigest(std::string_view hex, std::string_view expected);

}  // namespace engine
