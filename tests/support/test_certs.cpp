#include "support/test_certs.h"

#include <cstdlib>
#include <fstream>

#include "support/server_process.h"

namespace loom::test {

const TestCerts& testCerts() {
  // A function-local static runs this once per process, even with several threads calling, so its
  // callers share the same files.
  static const TestCerts certs = [] {
    TestCerts c;
    const std::string dir = makeTempDir("loom-certs");
    c.caFile = dir + "/ca.crt";
    c.certFile = dir + "/server.crt";
    c.keyFile = dir + "/server.key";
    // The temporary stream closes at the end of the statement, so the extensions are on disk
    // before openssl reads them.
    std::ofstream(dir + "/server.ext") << "subjectAltName=IP:127.0.0.1\n"
                                          "basicConstraints=CA:FALSE\n"
                                          "extendedKeyUsage=serverAuth\n";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    const std::string quiet = " >/dev/null 2>&1";
    // The order matters: the last command signs the request from the second with the authority
    // from the first. -nodes leaves the keys unencrypted, so no passphrase is asked for.
    const std::string commands[] = {
        "openssl req -x509" + ec + "-keyout " + dir + "/ca.key -out " + c.caFile +
            " -days 2 -subj /CN=LoomTestCA -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign,cRLSign" +
            quiet,
        "openssl req -new" + ec + "-keyout " + c.keyFile + " -out " + dir +
            "/server.csr -subj /CN=127.0.0.1" + quiet,
        "openssl x509 -req -in " + dir + "/server.csr -CA " + c.caFile + " -CAkey " + dir +
            "/ca.key -CAcreateserial -days 2 -out " + c.certFile + " -extfile " + dir +
            "/server.ext" + quiet,
    };
    for (const std::string& command : commands) {
      // Stops at the first failure with the paths filled in but ok not set to true, so callers
      // need to check ok.
      if (std::system(command.c_str()) != 0) return c;
    }
    c.ok = true;
    return c;
  }();
  return certs;
}

}  // namespace loom::test
