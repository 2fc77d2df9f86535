#include "storage/table_codec.h"

#include "build_settings.h"
#include "engine/io/cipher.h"
#include "engine/io/json_util.h"

namespace loom::loadsave {

std::string_view defaultPassphrase() {
  return build_settings::kTablePassphrase;
}

std::string encodeTable(const nlohmann::json& table, std::string_view passphrase) {
  return engine::cipher::encrypt(engine::json::dump(table), passphrase);
}

std::optional<nlohmann::json> decodeTable(std::string_view bytes, std::string_view passphrase) {
  auto plain = engine::cipher::decrypt(bytes, passphrase);
  if (!plain) return std::nullopt;
  auto table = engine::json::parse(*plain);
  if (!table || !engine::json::isTable(*table)) return std::nullopt;
  return table;
}

std::optional<nlohmann::json> decodePlainTable(std::string_view bytes) {
  // Cipher text seldom starts like JSON: most loads skip the parser here.
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || (text[first] != '{' && text[first] != '['))
    return std::nullopt;
  auto table = engine::json::parse(text);
  if (!table || !engine::json::isNonEmptyTable(*table)) return std::nullopt;
  return table;
}

std::string ownerPassphraseFrom(const std::optional<std::string>& ownerFileBytes) {
  if (ownerFileBytes) {
    auto table = decodeTable(*ownerFileBytes, defaultPassphrase());
    if (table && table->is_object()) {
      auto it = table->find("owner");
      if (it != table->end() && it->is_string() && !it->get_ref<const std::string&>().empty())
        return it->get<std::string>();
    }
  }
  return std::string(defaultPassphrase());
}

std::optional<nlohmann::json> decodeStored(std::string_view bytes, std::string_view first) {
  if (auto table = decodeTable(bytes, first)) return table;
  if (first == defaultPassphrase()) return std::nullopt;
  return decodeTable(bytes, defaultPassphrase());
}

}  // namespace loom::loadsave
