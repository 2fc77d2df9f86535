// The game as it ships: installed into a prefix it finds its resources by itself, and played
// against the servers as they are deployed (nginx serving the track data, tenvra-server the
// POST methods).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/io/files.h"
#include "support/run_command.h"
#include "support/server_process.h"

// Tests the shipped layout and the deployed servers from outside, by running real programs and
// searching their output, logs and files. The first two tests work inside temporary prefixes: one
// checks how the resource directory is picked, the other runs the CMake install and starts the
// result. The last two share the Nginx class, which writes a config into its own directory, spawns
// the server on a free port and stops it on destruction. Its head() doubles as the wait for
// start-up, so the first request after construction has to go through it. Tests skip when nginx or
// the content they need is absent.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, so a caller looking for text in it fails its
// expectation instead of throwing.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Deploy, AnInstalledBinaryLooksForItsResourcesUnderShare) {
  const fs::path prefix = loom::test::makeTempDir("loom-layout");
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share/tenvra-loom/res");
  // Writing one byte is enough to create the file: only the path is passed on, and the binary is
  // never run here.
  std::ofstream(prefix / "bin/tenvra-loom").put('\n');
  EXPECT_EQ(engine::defaultDirs((prefix / "bin/tenvra-loom").string()).resource,
            (prefix / "share/tenvra-loom").string());
  // A build tree's resources beside the binary win.
  fs::create_directories(prefix / "bin/resources");
  // Both layouts exist by now, so this checks precedence and not merely detection. An empty
  // resources directory is enough to win.
  EXPECT_EQ(engine::defaultDirs((prefix / "bin/tenvra-loom").string()).resource,
            (prefix / "bin/resources").string());
}

TEST(Deploy, InstallLaysOutTheGameAndTheInstalledGameStarts) {
  if (!fs::exists(fs::path(LOOM_TEST_RESOURCE_DIR) / "res")) GTEST_SKIP() << "no content";
  const fs::path prefix = loom::test::makeTempDir("loom-install");
  const auto install =
      loomtest::runCommand(std::string(LOOM_TEST_CMAKE) + " --install " + LOOM_TEST_BINARY_DIR +
                           " --component game --prefix " + prefix.string() + " 2>&1");
  ASSERT_EQ(install.code, 0) << install.out;
  for (const char* f :
       {"bin/tenvra-loom", "share/tenvra-loom/res/fonts", "share/tenvra-loom/textAsset",
        "share/applications/tenvra-loom.desktop",
        "share/icons/hicolor/scalable/apps/tenvra-loom.svg", "share/man/man6/tenvra-loom.6"})
    EXPECT_TRUE(fs::exists(prefix / f)) << f;
  const std::string desktop = slurp(prefix / "share/applications/tenvra-loom.desktop");
  EXPECT_NE(desktop.find("Exec=tenvra-loom"), std::string::npos);
  EXPECT_NE(desktop.find("Icon=tenvra-loom"), std::string::npos);
  // Every flag of --help is in the man page.
  const std::string man = slurp(prefix / "share/man/man6/tenvra-loom.6");
  // The man page is searched as roff source, where hyphens are escaped. After C++ unescaping the
  // text looked for is `.B \-\-headless`.
  EXPECT_NE(man.find(".B \\-\\-headless"), std::string::npos) << man;
  EXPECT_NE(man.find(".B \\-\\-data\\-dir DIR"), std::string::npos) << man;

  // The installed game, away from the build tree: no resource flag.
  const std::string data = loom::test::makeTempDir("loom-installed-data");
  // Starting from / keeps a relative path from finding the build tree's resources by accident.
  // Both output streams are merged so that the log checks below see everything.
  const auto run = loomtest::runCommand("cd / && " + (prefix / "bin/tenvra-loom").string() +
                                        " --headless --frames 30 --data-dir " + data +
                                        " --screenshot " + data + "/first.png 2>&1");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("Booting Up: Tenvra Loom..."), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("File not exists"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(data + "/first.png"));
}

// A free loopback port (nothing listens on it once this returns).
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zero initialisation leaves sin_port at 0, which asks the kernel to pick an unused port at
  // bind; getsockname then reads back the one chosen.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // The port is stored in network byte order and has to be converted before it is printed into a
  // config or URL.
  return ntohs(addr.sin_port);
}

// nginx in the foreground with a prefix of its own, as an unprivileged single process.
class Nginx {
 public:
  // port_ is set in the initialiser list because the config text below needs it. The logs and tmp
  // directories must exist before the spawn, since nginx does not create the parents of its log
  // and temp paths.
  Nginx(const fs::path& prefix, const std::string& serverRoot) : port_(freePort()) {
    fs::create_directories(prefix / "logs");
    fs::create_directories(prefix / "tmp");
    conf_ = prefix / "nginx.conf";
    const std::string p = prefix.string();
    // With no daemon and no master process, the spawned pid is the server itself, so the
    // destructor's signal and wait reach the right process. Each temp path is moved under the
    // prefix because the built-in defaults may not be writable for an ordinary user. The stream is
    // a temporary, so the file is flushed and closed at the end of this statement, before nginx
    // reads it.
    std::ofstream(conf_) << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                         << "pid " << p << "/nginx.pid;\nerror_log " << p << "/logs/error.log;\n"
                         << "events { worker_connections 256; }\nhttp {\n"
                         << "  access_log " << p << "/logs/access.log;\n"
                         << "  client_body_temp_path " << p << "/tmp/body;\n"
                         << "  proxy_temp_path " << p << "/tmp/proxy;\n"
                         << "  fastcgi_temp_path " << p << "/tmp/fastcgi;\n"
                         << "  uwsgi_temp_path " << p << "/tmp/uwsgi;\n"
                         << "  scgi_temp_path " << p << "/tmp/scgi;\n"
                         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n"
                         << "    root " << serverRoot << ";\n"
                         << "    include " << LOOM_TEST_SOURCE_DIR
                         << "/tools/server/nginx/track-data.conf;\n  }\n}\n";
    std::vector<std::string> argv = {"nginx", "-p", p, "-c", conf_.string()};
    std::vector<char*> cargs;
    // The pointers refer to the strings' own buffers, so argv must be complete before this loop
    // and outlive the spawn call. The list ends with a null pointer, as exec requires.
    for (auto& a : argv) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    // posix_spawnp returns its error and leaves the pid unspecified on failure, hence the explicit
    // reset to -1.
    if (posix_spawnp(&pid_, "nginx", nullptr, nullptr, cargs.data(), environ) != 0) pid_ = -1;
  }
  ~Nginx() {
    // The guard matters: kill with pid -1 would signal every process the user may signal. Waiting
    // afterwards reaps the child, so none outlives the test.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Only says that the process was spawned. A rejected config or a port not yet listening shows up
  // in head() instead.
  bool started() const { return pid_ > 0; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The response head of a GET, or empty when nginx does not answer within a few seconds.
  std::string head(const std::string& path) const {
    // Up to 100 tries with 50 ms between them, so about 5 s plus curl's own time. curl exits 0 for
    // a 404 too, so error responses are returned at once and only a failed connection is retried.
    for (int i = 0; i < 100; ++i) {
      auto r = loomtest::runCommand("curl -s -o /dev/null -D - " + base() + path);
      if (r.code == 0 && !r.out.empty()) return r.out;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }

 private:
  int port_;
  fs::path conf_;
  pid_t pid_ = -1;
};

bool hasNginx() {
  // /usr/sbin is often missing from an ordinary user's PATH, so it is tested separately.
  return loomtest::runCommand("command -v nginx >/dev/null 2>&1 || test -x /usr/sbin/nginx").code ==
         0;
}

TEST(Deploy, NginxServesTheTrackDataAndTheGamePlaysATrackThroughIt) {
  if (!fs::exists(fs::path(LOOM_TEST_SERVER_ROOT) / "DataDownload")) GTEST_SKIP() << "no content";
  if (!hasNginx()) GTEST_SKIP() << "nginx is not installed";
  // posix_spawnp searches PATH, so the directory hasNginx() also accepts has to be added before
  // Nginx is constructed.
  setenv("PATH", (std::string(getenv("PATH") ? getenv("PATH") : "") + ":/usr/sbin").c_str(), 1);
  const std::string dir = loom::test::makeTempDir("loom-nginx");
  Nginx nginx(dir + "/nginx", LOOM_TEST_SERVER_ROOT);
  ASSERT_TRUE(nginx.started());

  // This first request also waits for nginx to come up, and the assertion stops the test early if
  // it never does.
  const std::string chart = nginx.head("/DataDownload/TrackData/startingpoint/01.bms");
  ASSERT_NE(chart.find("200 OK"), std::string::npos) << chart;
  EXPECT_NE(chart.find("Content-Type: text/plain"), std::string::npos) << chart;
  EXPECT_NE(chart.find("Content-Length: "), std::string::npos) << chart;
  EXPECT_NE(chart.find("max-age=600"), std::string::npos) << chart;
  EXPECT_NE(chart.find("ETag: "), std::string::npos) << chart;
  const std::string jacket = nginx.head("/DataDownload/TrackData/startingpoint/jacket.jpg");
  EXPECT_NE(jacket.find("Content-Type: image/jpeg"), std::string::npos) << jacket;
  // Nothing outside the protocol: no listings, no other files, no way up.
  for (const char* path : {"/DataDownload/TrackData/", "/DataDownload/TrackData/startingpoint/",
                           "/DataDownload/TrackData/../../etc/passwd", "/"})
    EXPECT_NE(nginx.head(path).find("404"), std::string::npos) << path;

  // The game server keeps the POST methods; its own root is empty.
  const std::string emptyRoot = loom::test::makeTempDir("loom-empty-root");
  const std::string log = dir + "/server.log";
  // With an empty root this server has no track files to give, so a track that plays must have
  // been fetched through nginx.
  loom::test::ServerProcess game({"--root", emptyRoot, "--log-file", log});
  ASSERT_TRUE(game.ok()) << game.error();
  const std::string data = dir + "/data";
  const auto run = loomtest::runCommand(
      std::string(LOOM_TEST_BINARY_DIR) + "/tenvra-loom --headless --data-dir " + data +
      " --server http://127.0.0.1 --server-port " + std::to_string(game.port()) +
      " --resource-server " + nginx.base() + " --play startingpoint --diff 1 --frames 900 2>&1");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("playScene called."), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(data + "/documents/startingpoint_J.jpg"));
  EXPECT_TRUE(fs::exists(data + "/temporary/P"));
  // The server is stopped before its log is read, so the search runs on a finished file.
  game.stop();
  EXPECT_NE(slurp(log).find("PLAY : Starting Point Level 1"), std::string::npos);
  // The music came from nginx, once.
  const std::string access = slurp(dir + "/nginx/logs/access.log");
  // In the access log the quoted request line is followed by the status, so this matches a
  // successful GET of a path ending in .ogg. nginx is still running, but the config sets no log
  // buffer, so entries are written as requests finish.
  EXPECT_NE(access.find(".ogg HTTP/1.1\" 200"), std::string::npos) << access;
}

// The nginx site against a tree holding what must not be served: links leading out (and in),
// stray files, and music not published yet, whose 404 must not be cached.
TEST(Deploy, NginxFollowsNoLinksServesNoStrayFilesAndCachesOnlySuccesses) {
  if (!hasNginx()) GTEST_SKIP() << "nginx is not installed";
  setenv("PATH", (std::string(getenv("PATH") ? getenv("PATH") : "") + ":/usr/sbin").c_str(), 1);
  const std::string dir = loom::test::makeTempDir("loom-nginx-tree");
  const std::string tracks = dir + "/root/DataDownload/TrackData";
  // Music lies directly under TrackData, named by 40 hex digits. The absent name requested below
  // has the same form, so its 404 comes from the missing file and not from an unknown kind of
  // name.
  const std::string hash = "0123456789abcdef0123456789abcdef01234567";
  for (const char* sub : {"/good", "/evil", "/.git"}) fs::create_directories(tracks + sub);
  std::ofstream(tracks + "/" + hash + ".ogg") << "music";
  std::ofstream(tracks + "/good/01.bms") << "#BPM 1\n";
  std::ofstream(tracks + "/good/01.bms~") << "backup";
  std::ofstream(tracks + "/.git/config") << "secret";
  std::ofstream(dir + "/outside.txt") << "secret";
  // The links carry names of the kind served for real tracks, a jacket.jpg and a numbered .bms, so
  // a refusal has to come from the link and not the name.
  fs::create_symlink(dir + "/outside.txt", tracks + "/evil/jacket.jpg");
  fs::create_symlink(dir + "/outside.txt", tracks + "/evil/02.bms");
  Nginx nginx(dir + "/nginx", dir + "/root");
  ASSERT_TRUE(nginx.started());

  const std::string music = nginx.head("/DataDownload/TrackData/" + hash + ".ogg");
  ASSERT_NE(music.find("200 OK"), std::string::npos) << music;
  EXPECT_NE(music.find("immutable"), std::string::npos) << music;
  const std::string missing =
      nginx.head("/DataDownload/TrackData/fedcba9876543210fedcba9876543210fedcba98.ogg");
  EXPECT_NE(missing.find("404"), std::string::npos) << missing;
  // A cached 404 would go on hiding music after it had been published.
  EXPECT_EQ(missing.find("Cache-Control"), std::string::npos) << missing;
  const std::string missingChart = nginx.head("/DataDownload/TrackData/good/03.bms");
  EXPECT_NE(missingChart.find("404"), std::string::npos) << missingChart;
  EXPECT_EQ(missingChart.find("Cache-Control"), std::string::npos) << missingChart;
  for (const char* path :
       {"/DataDownload/TrackData/evil/jacket.jpg", "/DataDownload/TrackData/evil/02.bms",
        "/DataDownload/TrackData/good/01.bms~", "/DataDownload/TrackData/.git/config"}) {
    const std::string head = nginx.head(path);
    // Either status counts as a refusal; what matters is that the file is not served and the
    // answer carries no cache lifetime.
    EXPECT_TRUE(head.find("403") != std::string::npos || head.find("404") != std::string::npos)
        << path << "\n"
        << head;
    EXPECT_EQ(head.find("Cache-Control"), std::string::npos) << path << "\n" << head;
  }
  // head() throws the body away, so the body is fetched separately to show that the link target's
  // content does not leak into the error response.
  const auto body =
      loomtest::runCommand("curl -s " + nginx.base() + "/DataDownload/TrackData/evil/jacket.jpg");
  EXPECT_EQ(body.out.find("secret"), std::string::npos);
}

}  // namespace
