/*
 * Turns the shipped JSON catalogue into TrackData, or into a message naming the first fault met.
 * The index is read before the records, because a record must be complete only when its identifier
 * is listed there. Unlisted records may lack fields, yet a malformed one still rejects the whole
 * catalogue. Once parsed, the data is queried by identifier or by position without being changed.
 */
#include "content/track_data.h"

#include <cctype>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/io/files.h"

namespace loom {
namespace {

using nlohmann::json;

// Takes exactly two digits from "01" to "10": "7" fails on its length, "00" and "11" on the range.
// The casts to unsigned char are needed because isdigit is undefined for negative char values.
bool isLevel(const json& v) {
  if (!v.is_string()) return false;
  const std::string s = v.get<std::string>();
  if (s.size() != 2 || !std::isdigit(static_cast<unsigned char>(s[0])) ||
      !std::isdigit(static_cast<unsigned char>(s[1]))) {
    return false;
  }
  const int level = (s[0] - '0') * 10 + (s[1] - '0');
  return level >= 1 && level <= 10;
}

// Forty hex digits are the length of a SHA-1 written as text; upper and lower case both pass.
bool isHash(const std::string& s) {
  if (s.size() != 40) return false;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Fills `record` from `j`; a field that is there must have its form. `required` (tracks of the
// index) also demands the fields every listed track needs. Returns the fault, or "".
std::string readRecord(const json& j, bool required, TrackRecord& record) {
  if (!j.is_object()) return "is not an object";
  // Null means the member is missing, which lets the checks below tell missing from malformed. A
  // member holding a JSON null counts as present and fails its type check.
  auto field = [&](const char* name) -> const json* {
    const auto it = j.find(name);
    return it == j.end() ? nullptr : &*it;
  };
  // These three stay optional even for listed tracks; a missing one leaves its field empty.
  const std::pair<const char*, std::optional<std::string>*> optionalTexts[] = {
      {"displayName", &record.displayName}, {"lock", &record.lock}, {"font", &record.font}};
  for (const auto& [name, out] : optionalTexts) {
    if (const json* v = field(name)) {
      if (!v->is_string()) return std::string(name) + " must be a text";
      *out = v->get<std::string>();
    }
  }

  if (const json* v = field("composer")) {
    if (!v->is_string()) return "composer must be a text";
    record.composer = v->get<std::string>();
  } else if (required) {
    return "has no composer";
  }

  if (const json* v = field("diff")) {
    // The size is tested before the elements are touched, since indexing a const JSON array past
    // its end is undefined.
    if (!v->is_array() || v->size() != 3 || !isLevel((*v)[0]) || !isLevel((*v)[1]) ||
        !isLevel((*v)[2])) {
      return "diff must be three two-digit levels from \"01\" to \"10\"";
    }
    for (size_t i = 0; i < 3; ++i) record.diff[i] = (*v)[i].get<std::string>();
  } else if (required) {
    return "has no diff";
  }

  if (const json* v = field("bpm")) {
    if (!v->is_number() || v->get<double>() <= 0) return "bpm must be a positive number";
    record.bpm = v->get<double>();
  } else if (required) {
    return "has no bpm";
  }

  if (const json* v = field("preview")) {
    // Only integer literals pass: 1000.0 is stored as a floating-point number and refused.
    const bool shaped = v->is_array() && v->size() == 2 && (*v)[0].is_number_integer() &&
                        (*v)[1].is_number_integer();
    if (!shaped) return "preview must be two whole numbers of milliseconds";
    const long long start = (*v)[0].get<long long>();
    const long long end = (*v)[1].get<long long>();
    // The window must have a length: [0, 30000] passes, [5000, 5000] does not. The upper bound of
    // 24 hours, 86400000 ms, fits an int, so the casts below lose nothing.
    if (start < 0 || end <= start || end > 24LL * 3600 * 1000) {
      return "preview must end after it starts, from a start of 0 or more";
    }
    record.preview = {static_cast<int>(start), static_cast<int>(end)};
  } else if (required) {
    return "has no preview";
  }

  if (const json* v = field("hash")) {
    if (!v->is_string()) return "hash must be a text";
    record.hash = v->get<std::string>();
    // The hexadecimal form is demanded only of listed tracks; for others any text is accepted.
    if (required && !isHash(record.hash)) return "hash must be 40 hexadecimal characters";
  } else if (required) {
    return "has no hash";
  }
  return "";
}

TrackDataResult fail(const std::string& message) {
  return {std::nullopt, "trackData: " + message};
}

}  // namespace

const TrackRecord* TrackData::find(std::string_view id) const {
  // The map's transparent comparator lets a string_view be looked up without building a string.
  // The returned pointer refers into the map and lives only as long as that record.
  const auto it = tracks.find(id);
  return it == tracks.end() ? nullptr : &it->second;
}

std::string TrackData::titleOf(std::string_view id) const {
  const TrackRecord* record = find(id);
  return record && record->displayName ? *record->displayName : std::string(id);
}

std::optional<std::string> TrackData::idAt(int position) const {
  // With three entries, positions 1 to 3 are valid. The lower test matters for 0, which would pass
  // the size test and then wrap to a huge index.
  if (position < 1 || static_cast<size_t>(position) > index.size()) return std::nullopt;
  return index[static_cast<size_t>(position) - 1];
}

TrackDataResult parseTrackData(std::string_view text) {
  // The false turns off exceptions, so malformed text comes back as a discarded value that the
  // next line can test.
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) return fail("not valid JSON");
  if (!root.is_object()) return fail("the catalogue must be a JSON object");
  const auto index = root.find("index");
  if (index == root.end() || !index->is_array()) return fail("index must be a list of identifiers");
  const auto tracks = root.find("tracks");
  if (tracks == root.end() || !tracks->is_object()) return fail("tracks must be an object");

  TrackData data;
  // Serves twice: a failed insert reveals a duplicate in the index, and later membership decides
  // whether a record must be complete.
  std::set<std::string> listed;
  for (const json& entry : *index) {
    if (!entry.is_string() || entry.get<std::string>().empty()) {
      return fail("index entries must be identifiers");
    }
    const std::string id = entry.get<std::string>();
    if (!listed.insert(id).second) return fail("track \"" + id + "\" is twice in index");
    if (!tracks->contains(id)) return fail("track \"" + id + "\" of index has no record");
    data.index.push_back(id);
  }
  for (const auto& [id, value] : tracks->items()) {
    TrackRecord record;
    if (std::string fault = readRecord(value, listed.count(id) != 0, record); !fault.empty()) {
      return fail("track \"" + id + "\": " + fault);
    }
    data.tracks.emplace(id, std::move(record));
  }
  return {std::move(data), ""};
}

TrackDataResult loadTrackData() {
  const std::string path = engine::files::pathFor(kTrackDataFile, engine::Dir::Resource);
  const std::optional<std::string> text = engine::files::readFile(path);
  if (!text) return fail("cannot read " + path);
  return parseTrackData(*text);
}

}  // namespace loom
