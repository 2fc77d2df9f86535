#include "content/resource_manager.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "app/boot.h"
#include "app/game_context.h"
#include "app/popup.h"
#include "build_settings.h"
#include "content/text_table.h"
#include "content/track_catalog.h"
#include "engine/assets.h"
#include "engine/display.h"
#include "engine/engine.h"
#include "engine/io/cipher.h"
#include "engine/io/digest.h"
#include "engine/io/image_probe.h"
#include "engine/log.h"

namespace loom::resourceManager {
namespace {

namespace files = engine::files;
using engine::Dir;

void call(const Callback& f) {
  if (f) f();
}

AskDownload& askHook() {
  static AskDownload ask;
  return ask;
}

std::optional<DownloadBounds>& boundsOverride() {
  static std::optional<DownloadBounds> bounds;
  return bounds;
}

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

enum class Kind { Music, Jacket, Chart };

Kind kindOf(const std::string& fileName) {
  if (endsWith(fileName, ".ogg")) return Kind::Music;
  if (endsWith(fileName, "_J.jpg")) return Kind::Jacket;
  return Kind::Chart;
}

std::int64_t boundOf(Kind kind) {
  const DownloadBounds b = downloadBounds();
  return kind == Kind::Music ? b.music : kind == Kind::Jacket ? b.jacket : b.chart;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why the file at `path`, stored or fetched as `fileName`, is not good; empty when it is.
// Music is named by the SHA-1 of its content; a jacket must decode as an image of sane size.
std::string problemWith(const std::string& path, const std::string& fileName) {
  const Kind kind = kindOf(fileName);
  const auto bytes = files::readFile(path, static_cast<std::size_t>(boundOf(kind)));
  if (!bytes) return "unreadable or larger than " + std::to_string(boundOf(kind)) + " bytes";
  if (kind == Kind::Music) {
    const std::string name = baseName(fileName);
    const std::string expected = name.substr(0, name.size() - 4);
    if (!engine::sameDigest(engine::sha1Hex(*bytes), expected))
      return "content does not match its hash";
  } else if (kind == Kind::Jacket) {
    const auto size = engine::probeImageSize(*bytes);
    if (!size) return "not an image";
    if (size->width > kMaxJacketSide || size->height > kMaxJacketSide)
      return "image too large: " + std::to_string(size->width) + " x " +
             std::to_string(size->height);
  }
  return "";
}

// A downloaded jacket must also decode cleanly; only a small form of it is kept, so a huge image
// costs its full size once, on arrival, and never again.
std::string problemWithDownload(const std::string& tempPath, const std::string& fileName) {
  std::string problem = problemWith(tempPath, fileName);
  if (problem.empty() && kindOf(fileName) == Kind::Jacket)
    problem = engine::assets().fitImageFile(tempPath, kJacketSide);
  return problem;
}

bool storedLarger(const std::string& path) {
  const auto bytes = files::readFile(path, static_cast<std::size_t>(boundOf(Kind::Jacket)));
  const auto size = bytes ? engine::probeImageSize(*bytes) : std::nullopt;
  return size && (size->width > kJacketSide || size->height > kJacketSide);
}

// A stored file that is there but bad is removed, so that it counts as missing and is fetched
// again by the normal road instead of failing every play.
bool usableOrRemoved(const std::string& fileName) {
  if (!isFileExists(fileName)) {
    const std::string path = files::pathFor(fileName, Dir::Documents);
    // A folder or a FIFO under the name would block the download's rename for ever.
    if (files::exists(path) && files::removeFile(path))
      engine::log("Removed what is not a file: " + fileName);
    return false;
  }
  const std::string path = files::pathFor(fileName, Dir::Documents);
  std::string problem = problemWith(path, fileName);
  // A jacket kept whole by an earlier build is brought down to the size that is drawn.
  if (problem.empty() && kindOf(fileName) == Kind::Jacket && storedLarger(path))
    problem = engine::assets().fitImageFile(path, kJacketSide);
  if (problem.empty()) return true;
  engine::log("Damaged download removed: " + fileName + " (" + problem + ")");
  files::removeFile(files::pathFor(fileName, Dir::Documents));
  return false;
}

std::optional<std::string>& addressOverride() {
  static std::optional<std::string> address;
  return address;
}

void askWithPopup(Callback onYes, Callback onNo) {
  popup::YesNoParams params;
  params.title = tsvParser::getString("popup_resourceDownload_title");
  params.detail = tsvParser::getString("popup_resourceDownload_detail");
  params.onYes = std::move(onYes);
  params.onNo = std::move(onNo);
  popup::newPopup_YN(std::move(params));
}

void ask(Callback onYes, Callback onNo) {
  if (askHook())
    askHook()(std::move(onYes), std::move(onNo));
  else
    askWithPopup(std::move(onYes), std::move(onNo));
}

const char* phaseName(engine::DownloadPhase phase) {
  switch (phase) {
    case engine::DownloadPhase::Began:
      return "began";
    case engine::DownloadPhase::Progress:
      return "progress";
    case engine::DownloadPhase::Ended:
      return "ended";
    case engine::DownloadPhase::Error:
      return "error";
  }
  return "";
}

std::string describe(const engine::DownloadEvent& e, const std::string& url) {
  return nlohmann::json{{"phase", phaseName(e.phase)},
                        {"isError", e.phase == engine::DownloadPhase::Error},
                        {"url", url},
                        {"path", e.path},
                        {"status", e.status},
                        {"bytesReceived", e.bytesReceived},
                        {"bytesExpected", e.bytesExpected},
                        {"response", e.error}}
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The catalogue record of a track that can be fetched, or null (logged).
const TrackRecord* downloadable(const std::string& trackName) {
  const TrackRecord* record = trackData().find(trackName);
  if (!record || (!record->isLocal() && record->hash.empty())) {
    engine::log("Track not in catalogue: " + trackName);
    return nullptr;
  }
  // Ids and hashes become file names in the documents directory: path parts would lead out.
  if (!files::isPlainName(trackName) || (!record->isLocal() && !files::isPlainName(record->hash))) {
    engine::log("Track refused, its id or hash has path parts: " + trackName);
    return nullptr;
  }
  return record;
}

// One loadResource call: what was missing at its start holds for the whole call.
struct LoadRun {
  std::string trackName;
  std::string musicFile;
  std::string jacketFile;
  bool musicMissing = false;
  bool jacketMissing = false;
  Callback onComplete;
  Callback onFail;
};
using Run = std::shared_ptr<const LoadRun>;

void finalCheck(const Run& run) {
  // A download that "succeeded" without leaving its file ends the call instead of fetching
  // the same thing again and again.
  for (const std::string* name : {&run->musicFile, &run->jacketFile}) {
    if (!isFileExists(*name)) {
      engine::log("File not exists: " + *name);
      call(run->onFail);
      return;
    }
  }
  call(run->onComplete);
}

void jacketStep(const Run& run) {
  if (!run->jacketMissing) return finalCheck(run);
  downloadResource(
      trackFileUrl(run->trackName + "/jacket.jpg"), run->jacketFile, [run] { finalCheck(run); },
      [run] { call(run->onFail); });
}

void musicStep(const Run& run) {
  if (!run->musicMissing) return jacketStep(run);
  downloadResource(
      trackFileUrl(run->musicFile), run->musicFile, [run] { jacketStep(run); },
      [run] { call(run->onFail); });
}

void batchStep(std::shared_ptr<const std::vector<std::string>> table, std::size_t i,
               AskListener flag, Callback onComplete, Callback onFail) {
  if (i > table->size()) return call(onComplete);
  const std::string& id = (*table)[i - 1];
  engine::log("Loading " + std::to_string(i) + " " + id);
  gameContext().setConnectionDimText("Loading Resources...\n" + std::to_string(i) + " / " +
                                     std::to_string(table->size()));
  loadResource(
      id,
      [table, i, flag, onComplete, onFail] { batchStep(table, i + 1, flag, onComplete, onFail); },
      onFail, flag);
}

// Deciphers the downloaded music into the temporary directory, loads it into memory and deletes
// the plain copy straight away, whatever the outcome. The music plays as a stream over those
// compressed bytes: a whole track decoded would cost tens of megabytes for the whole play.
// `damaged`: the file itself is bad (it does not decipher, or not into a sound), as opposed to a
// failure around it.
struct Deciphered {
  std::optional<engine::SoundHandle> sound;
  bool damaged = false;
};

Deciphered decipherAndLoad(const std::string& musicFile) {
  const auto cipherText = files::readFile(files::pathFor(musicFile, Dir::Documents),
                                          static_cast<std::size_t>(boundOf(Kind::Music)));
  if (!cipherText) {
    engine::log("File not exists: " + musicFile);
    return {};
  }
  auto plain = engine::cipher::decrypt(*cipherText, build_settings::kResourcePassphrase);
  if (!plain) {
    engine::log("Cannot decipher: " + musicFile);
    return {std::nullopt, true};
  }
  const std::string tempPath = files::pathFor(musicFile, Dir::Temporary);
  if (!files::writeFile(tempPath, *plain)) {
    engine::log("Cannot write " + tempPath);
    return {};
  }
  std::optional<std::string> loaded = files::readFile(tempPath, plain->size());
  files::removeFile(tempPath);
  if (!loaded) return {};
  const engine::SoundHandle sound =
      engine::Engine::current().audio().loadStreamFromMemory(std::move(*loaded), musicFile);
  if (!sound) return {std::nullopt, true};
  return {sound, false};
}

// Hands a loaded sound on, or reports the failure.
std::optional<engine::SoundHandle> deliver(const Deciphered& d, const SoundCallback& onComplete,
                                           const Callback& onFail) {
  if (!d.sound) {
    call(onFail);
    return std::nullopt;
  }
  if (onComplete) onComplete(*d.sound);
  return d.sound;
}

std::string resolveFont(const std::string& font) {
  if (!font.empty() && font[0] == '/') return font;
  const std::string atRoot = resourcePath(font);
  const std::string inFonts = resourcePath("res/fonts/" + font);
  return files::exists(atRoot) || !files::exists(inFonts) ? atRoot : inFonts;
}

}  // namespace

void setAskDownload(AskDownload ask) {
  askHook() = std::move(ask);
}

void setServerAddress(std::optional<std::string> address) {
  addressOverride() = std::move(address);
}

std::string serverAddress() {
  return addressOverride().value_or(build_settings::kResourceServer);
}

std::string trackFileUrl(const std::string& relative) {
  std::string base = serverAddress();
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + kTrackDataPath + relative;
}

std::string musicFileName(const std::string& hash) {
  return hash + ".ogg";
}
std::string jacketFileName(const std::string& trackName) {
  return trackName + "_J.jpg";
}
std::string localMusicPath(const std::string& trackName) {
  return std::string(kLocalDir) + trackName + "/track.ogg";
}
std::string localChartPath(const std::string& trackName, const std::string& level) {
  return std::string(kLocalDir) + trackName + "/" + level + ".bms";
}

engine::RequestId downloadResource(const std::string& url, const std::string& fileName,
                                   Callback onComplete, Callback onError, engine::Dir dir) {
  if (!files::isPlainName(fileName)) {
    // Nothing to wait for: refused before any transfer starts.
    engine::log("Network Error : refused a file name with path parts: " + fileName);
    call(onError);
    return 0;
  }
  const std::string path = files::pathFor(fileName, dir);
  engine::DownloadLimits limits;
  limits.maxBytes = boundOf(kindOf(fileName));
  limits.verify = [fileName](const std::string& tempPath) {
    return problemWithDownload(tempPath, fileName);
  };
  return engine::Engine::current().http().download(
      url, path, kDownloadTimeoutMs,
      [url, fileName, onComplete = std::move(onComplete),
       onError = std::move(onError)](const engine::DownloadEvent& e) {
        const bool simulator = gameContext().isSimulator;
        switch (e.phase) {
          case engine::DownloadPhase::Error:
            engine::log("Network Error : " + e.error);
            engine::log(describe(e, url));
            call(onError);
            break;
          case engine::DownloadPhase::Began:
            if (simulator) engine::log("Download began : " + fileName);
            break;
          case engine::DownloadPhase::Progress:
            engine::log(" ... ");
            break;
          case engine::DownloadPhase::Ended:
            if (simulator) engine::log("Download ended : " + fileName);
            call(onComplete);
            break;
        }
      },
      std::move(limits));
}

bool isFileExists(const std::string& fname, engine::Dir dir) {
  return files::isPlainName(fname) && files::isReadableFile(files::pathFor(fname, dir));
}

DownloadBounds defaultDownloadBounds() {
  return {build_settings::kMaxMusicBytes, build_settings::kMaxJacketBytes,
          build_settings::kMaxChartBytes};
}

void setDownloadBounds(std::optional<DownloadBounds> bounds) {
  boundsOverride() = bounds;
}

DownloadBounds downloadBounds() {
  return boundsOverride().value_or(defaultDownloadBounds());
}

void loadResource(const std::string& trackName, Callback onComplete, Callback onFail,
                  AskListener askListener) {
  const TrackRecord* record = downloadable(trackName);
  if (!record) return call(onFail);
  // A local track's music and chart ship with the app; there is nothing to fetch.
  if (record->isLocal()) return call(onComplete);

  auto run = std::make_shared<LoadRun>();
  run->trackName = trackName;
  run->musicFile = musicFileName(record->hash);
  run->jacketFile = jacketFileName(trackName);
  run->musicMissing = !usableOrRemoved(run->musicFile);
  run->jacketMissing = !usableOrRemoved(run->jacketFile);
  run->onComplete = std::move(onComplete);
  run->onFail = std::move(onFail);
  Run start = run;

  if (!run->musicMissing && !run->jacketMissing) return musicStep(start);
  if (askListener && !askListener->value) {
    askListener->value = true;
    ask([start] { musicStep(start); }, [start] { call(start->onFail); });
    return;
  }
  engine::log("p");
  musicStep(start);
}

void batchLoadResource(const std::vector<std::string>& table, Callback onComplete,
                       Callback onFail) {
  batchStep(std::make_shared<const std::vector<std::string>>(table), 1, newAskFlag(),
            std::move(onComplete), std::move(onFail));
}

std::optional<engine::SoundHandle> loadDecryptSound(const std::string& trackName,
                                                    SoundCallback onComplete, Callback onFail) {
  const TrackRecord* record = downloadable(trackName);
  if (!record) {
    call(onFail);
    return std::nullopt;
  }
  if (record->isLocal()) {
    const engine::SoundHandle sound =
        engine::Engine::current().audio().loadStream(resourcePath(localMusicPath(trackName)));
    if (!sound) {
      call(onFail);
      return std::nullopt;
    }
    if (onComplete) onComplete(sound);
    return sound;
  }

  const std::string musicFile = musicFileName(record->hash);
  if (usableOrRemoved(musicFile)) {
    const Deciphered d = decipherAndLoad(musicFile);
    if (!d.damaged) return deliver(d, onComplete, onFail);
    // Its hash matched, so the server holds it so too: fetch it once more, then give up.
    engine::log("Damaged download removed: " + musicFile + " (does not decipher into a sound)");
    files::removeFile(files::pathFor(musicFile, Dir::Documents));
  }

  loadResource(
      trackName,
      [musicFile, onComplete, onFail] {
        const Deciphered d = decipherAndLoad(musicFile);
        if (d.damaged) {
          engine::log("Damaged download removed: " + musicFile +
                      " (does not decipher into a sound)");
          files::removeFile(files::pathFor(musicFile, Dir::Documents));
        }
        auto sound = deliver(d, onComplete, onFail);
        // Nobody is left to take a sound that arrives this late without a receiver.
        if (sound && !onComplete) engine::Engine::current().audio().release(*sound);
      },
      onFail);
  return std::nullopt;
}

engine::NodePtr getTrackNameText(const std::string& trackName, const TrackNameParams& params) {
  const TrackRecord* record = trackData().find(trackName);
  const std::string text = record && record->displayName ? *record->displayName : trackName;
  const std::string font = record && record->font ? resolveFont(*record->font) : params.font;
  return engine::display::newText(params.parent, text, params.x, params.y, font, params.fontSize);
}

}  // namespace loom::resourceManager
