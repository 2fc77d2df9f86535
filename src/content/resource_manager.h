// Track resources: a track's music and jacket come from the resource server on first use and
// stay in the documents directory, the music enciphered. Playing the music deciphers it into the
// temporary directory only long enough to load it whole into memory.
//
// Every callback is optional; an empty one is simply not called. Download callbacks arrive
// through the frame loop (its network stage), never from inside the call that started them,
// except where a step has nothing to wait for.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// Names of a track's files.
std::string musicFileName(const std::string& hash);        // hash + ".ogg"
std::string jacketFileName(const std::string& trackName);  // trackName + "_J.jpg"
// Shipped files of a "local" track, in the resource directory.
std::string localMusicPath(const std::string& trackName);
std::string localChartPath(const std::string& trackName, const std::string& level);

// Downloads `url` into `fileName` in `dir` (5 s time-out). An HTTP error status or a cut
// transfer counts as an error and leaves no file under `fileName`. Returns the request id.
engine::RequestId downloadResource(const std::string& url, const std::string& fileName,
                                   Callback onComplete = {}, Callback onError = {},
                                   engine::Dir dir = engine::Dir::Documents);

// True when `fname` in `dir` is a file that can be opened for reading.
bool isFileExists(const std::string& fname, engine::Dir dir = engine::Dir::Documents);

// Makes sure the track's music and jacket are in the documents directory, downloading what is
// missing (music first, then jacket). With an ask flag whose value is false, the player is
// asked first and the flag is set. Local tracks need nothing and complete at once.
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
// sound. Local tracks load their shipped music.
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
