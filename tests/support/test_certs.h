// A throw-away certificate authority and a server certificate for 127.0.0.1, made with the
// openssl command once per test process.
#pragma once

#include <string>

namespace loom::test {

struct TestCerts {
  bool ok = false;
  std::string caFile;
  std::string certFile;
  std::string keyFile;
};

const TestCerts& testCerts();

}  // namespace loom::test
