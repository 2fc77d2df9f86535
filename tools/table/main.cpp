// Reads and writes the game's save tables by hand:
//   tenvra-table decode FILE   prints the table as JSON
//   tenvra-table encode FILE   reads JSON on stdin and writes FILE enciphered
// Passphrases are chosen as the game does: the owner file "odb" beside FILE decides, with the
// build's default passphrase as the fallback. No passphrase is ever printed.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "engine/io/files.h"
#include "engine/io/json_util.h"
#include "storage/table_codec.h"

namespace {

namespace fs = std::filesystem;
namespace ls = loom::loadsave;

int fail(const std::string& message) {
  std::fprintf(stderr, "tenvra-table: %s\n", message.c_str());
  return 1;
}

std::string passphraseFor(const fs::path& file) {
  if (file.filename() == ls::OWNER_FILE) return std::string(ls::defaultPassphrase());
  return ls::ownerPassphraseFrom(
      engine::files::readFile((file.parent_path() / ls::OWNER_FILE).string(), ls::kMaxTableBytes));
}

int decode(const fs::path& file) {
  auto bytes = engine::files::readFile(file.string(), ls::kMaxTableBytes);
  if (!bytes) return fail("cannot read " + file.string());
  std::optional<nlohmann::json> table = ls::decodePlainTable(*bytes);
  if (!table) table = ls::decodeStored(*bytes, passphraseFor(file));
  if (!table) return fail(file.string() + " is not a table under the owner or default passphrase");
  std::cout << table->dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  return std::cout.good() ? 0 : fail("cannot write to standard output");
}

int encode(const fs::path& file) {
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  auto table = engine::json::parse(text);
  if (!table) return fail("standard input is not JSON");
  if (!engine::json::isTable(*table))
    return fail("standard input is not a table (object or array)");
  if (!engine::files::writeFile(file.string(), ls::encodeTable(*table, passphraseFor(file))))
    return fail("cannot write " + file.string());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "decode" && std::string(argv[1]) != "encode")) {
    std::fprintf(stderr, "usage: tenvra-table decode FILE | tenvra-table encode FILE < JSON\n");
    return 2;
  }
  const fs::path file = argv[2];
  return std::string(argv[1]) == "decode" ? decode(file) : encode(file);
}
