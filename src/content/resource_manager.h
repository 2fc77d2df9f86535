// Track resources: a track's music and jacket come from the resource server on first use and
// stay in the documents directory, the music enciphered. Playing the music deciphers it into the
// temporary directory only long enough to load it whole into memory.
//
// Every callback is optional; an empty one is simply not called. Download callbacks arrive
// through the frame loop (its network stage), never from inside the call that started them,
// except where a step has nothing to wait for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/audio/mixer.h"
#include "engine/io/files.h"
#include "engine/io/http.h"
#include "engine/node.h"

namespace loom::resourceManager {

using Callback = std::function<void()>;

inline constexpr const char* kTrackDataPath = "/DataDownload/TrackData/";
inline constexpr const char* kLocalDir = "res/datas/local/";
inline constexpr int kDownloadTimeoutMs = 5000;

// The ask flag: shared by the calls of one batch so the player is asked at most once.
struct AskFlag {
  bool value = false;
};
using AskListener = std::shared_ptr<AskFlag>;
inline AskListener newAskFlag() {
  return std::make_shared<AskFlag>();
}

// The question put to the player before anything is downloaded. The default opens the yes/no
// popup with the system texts "popup_resourceDownload_title" and "..._detail".
using AskDownload = std::function<void(Callback onYes, Callback onNo)>;
// Replaces the question (tests answer it themselves); an empty function restores the popup.
void setAskDownload(AskDownload ask);

// The resource server's base address: the start-up setting unless overridden here (tests point
// it at their own server; an absent value drops the override).
void setServerAddress(std::optional<std::string> address);
std::string serverAddress();
// Full address of a file under the server's track tree, e.g. trackFileUrl(T + "/01.bms").
std::string trackFileUrl(const std::string& relative);

// The largest file of each kind that is downloaded or read back (defaults: the build settings).
struct DownloadBounds {
  std::int64_t music = 0;
  std::int64_t jacket = 0;
  std::int64_t chart = 0;
};
DownloadBounds defaultDownloadBounds();
// Replaces the bounds (tests use small ones); absent restores the defaults.
void setDownloadBounds(std::optional<DownloadBounds> bounds);
DownloadBounds downloadBounds();
// Jackets wider or taller than this are refused before they are decoded.
inline constexpr int kMaxJacketSide = 4096;
// A jacket is kept at no more than this a side (the size the catalogue's own jackets come in):
// it is drawn at about 200 units, twice that on a dense phone screen.
inline constexpr int kJacketSide = engine::kOutsideImageSide;

// Names of a track's files.
std::string musicFileName(const std::string& hash);        // hash + ".ogg"
std::string jacketFileName(const std::string& trackName);  // trackName + "_J.jpg"
// Shipped files of a "local" track, in the resource directory.
std::string localMusicPath(const std::string& trackName);
std::string localChartPath(const std::string& trackName, const std::string& level);

// Downloads `url` into `fileName` in `dir` (5 s time-out). An HTTP error status, a cut
// transfer or a file past its bound counts as an error and leaves no file under `fileName`.
// What the name says the file is decides its bound and its check: music ("<sha1>.ogg") is kept
// only when its SHA-1 is its name, a jacket ("..._J.jpg") only when it decodes as an image of
// at most kMaxJacketSide a side, and is then kept at kJacketSide; anything else is a chart. A
// file name with path parts is refused at once (onError, no request: 0). Returns the request id.
engine::RequestId downloadResource(const std::string& url, const std::string& fileName,
                                   Callback onComplete = {}, Callback onError = {},
                                   engine::Dir dir = engine::Dir::Documents);

// True when `fname` in `dir` is a regular file that can be opened for reading (never for a name
// with path parts).
bool isFileExists(const std::string& fname, engine::Dir dir = engine::Dir::Documents);

// Makes sure the track's music and jacket are in the documents directory, downloading what is
// missing (music first, then jacket). A stored file that fails its check (see downloadResource)
// is removed with a log line and counts as missing. With an ask flag whose value is false, the
// player is asked first and the flag is set. Local tracks need nothing and complete at once.
void loadResource(const std::string& trackName, Callback onComplete = {}, Callback onFail = {},
                  AskListener askListener = nullptr);

// loadResource for each track of `table`, strictly one after another, under one ask flag. The
// progress "Loading Resources...\n<i> / <n>" goes into the connection dim when one is shown.
void batchLoadResource(const std::vector<std::string>& table, Callback onComplete = {},
                       Callback onFail = {});

// Receives the loaded music. The receiver owns the sound (audio().release when done).
using SoundCallback = std::function<void(engine::SoundHandle)>;

// The track's music, loaded into memory and played as a stream. When it is in place the sound is
// returned and also passed to `onComplete`. When it still has to be downloaded, nothing is returned
// now; the sound later reaches `onComplete` (and is released at once when there is no
// `onComplete`). `onFail`: the download failed, or the file does not decipher into a playable
// sound. A stored music file that does not is removed with a log line and fetched again once. Local
// tracks load their shipped music.
std::optional<engine::SoundHandle> loadDecryptSound(const std::string& trackName,
                                                    SoundCallback onComplete = {},
                                                    Callback onFail = {});

struct TrackNameParams {
  engine::Node* parent = nullptr;  // the stage when absent
  std::string font;                // used when the catalogue names no font for the track
  double fontSize = 24;
  double x = 0;
  double y = 0;
};

// A text node with the track's title: its display name (else its id) in the catalogue's font
// for it (else params.font).
engine::NodePtr getTrackNameText(const std::string& trackName, const TrackNameParams& params = {});

}  // namespace loom::resourceManager
