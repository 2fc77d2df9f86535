// Deciphering speed: a 5 MB music-sized file in the game and by the openssl command on the
// same bytes, and a settings-sized table with the key already derived.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "build_settings.h"
#include "engine/io/cipher.h"
#include "engine/io/files.h"
#include "storage/table_codec.h"

namespace {

namespace fs = std::filesystem;

// Compares ways of deciphering the same 5 MB file: the game's file routine, its in-memory routine
// and an openssl process, with plain reads and writes timed beside them to show the share of file
// access. These cases share one enciphered file, made on first use in a temporary directory that
// is removed at exit. The last two cases work on a small settings-like table instead, first
// deciphering it alone and then decoding it fully.
const std::string kPass = build_settings::kTablePassphrase;

struct BigFile {
  // mkdtemp fills in the X's of the pattern in place, which is why the path is held in a writable
  // string. The fixed seed gives the same 5 MB of plaintext on every run, so results can be
  // compared.
  BigFile() {
    std::string pattern = (fs::temp_directory_path() / "loom-cbench-XXXXXX").string();
    root = mkdtemp(pattern.data()) ? pattern : std::string();
    std::string plain(5 * 1024 * 1024, '\0');
    std::mt19937 rng(7);
    for (char& c : plain) c = static_cast<char>(rng());
    engine::files::writeFile(root + "/in.bin", engine::cipher::encrypt(plain, kPass));
  }
  ~BigFile() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string root;
};

// Built on the first call and shared from then on, so the file is generated and enciphered only
// once per process.
const BigFile& bigFile() {
  static BigFile f;
  return f;
}

void BM_DecipherFile5MB_Game(benchmark::State& state) {
  const BigFile& f = bigFile();
  engine::cipher::decrypt("0123456789abcdef", kPass);  // derive the key outside the loop
  for (auto _ : state)
    if (!engine::cipher::decryptFile(f.root + "/in.bin", f.root + "/game.out", kPass))
      state.SkipWithError("decipher failed");
  // The product starts from the 64-bit iteration count; in 32-bit int it would overflow at 410
  // iterations of 5,242,880 bytes.
  state.SetBytesProcessed(state.iterations() * 5 * 1024 * 1024);
}
BENCHMARK(BM_DecipherFile5MB_Game)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same work split up: where the file round trip's time goes.
void BM_Decipher5MB_InMemory(benchmark::State& state) {
  const auto bytes = engine::files::readFile(bigFile().root + "/in.bin").value_or("");
  // Same priming as in the file case: one 16-byte block, result discarded, so that the loop times
  // deciphering and not key derivation.
  engine::cipher::decrypt("0123456789abcdef", kPass);
  for (auto _ : state) benchmark::DoNotOptimize(engine::cipher::decrypt(bytes, kPass));
  state.SetBytesProcessed(state.iterations() * 5 * 1024 * 1024);
}
BENCHMARK(BM_Decipher5MB_InMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadFile5MB(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(engine::files::readFile(bigFile().root + "/in.bin"));
}
BENCHMARK(BM_ReadFile5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteFile5MB(benchmark::State& state) {
  const std::string bytes(5 * 1024 * 1024, 'x');
  for (auto _ : state) engine::files::writeFile(bigFile().root + "/w.out", bytes);
}
BENCHMARK(BM_WriteFile5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole openssl process, key derivation included, as a player's machine would run it.
void BM_DecipherFile5MB_OpensslProcess(benchmark::State& state) {
  const BigFile& f = bigFile();
  // These options have to match what engine::cipher::encrypt wrote. With -nosalt the key and IV
  // come from the passphrase alone, and openssl expects no salt header in the input.
  const std::string cmd =
      "openssl enc -d -aes-256-cbc -pbkdf2 -iter 10000 -md sha256 -nosalt "
      "-pass pass:" +
      kPass + " -in " + f.root + "/in.bin -out " + f.root + "/openssl.out";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("openssl failed");
  state.SetBytesProcessed(state.iterations() * 5 * 1024 * 1024);
}
// The work happens in a child process, whose time the benchmark's own CPU clock does not count, so
// only wall time is meaningful here.
BENCHMARK(BM_DecipherFile5MB_OpensslProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecipherTable200B(benchmark::State& state) {
  // Written as compact JSON this table is 196 bytes; the size after encoding is reported as
  // cipher_bytes.
  nlohmann::json table = {{"salt", std::string(64, 'A')}, {"value", std::string(110, 'x')}};
  const std::string bytes = loom::loadsave::encodeTable(table, kPass);
  state.counters["cipher_bytes"] = static_cast<double>(bytes.size());
  for (auto _ : state) benchmark::DoNotOptimize(engine::cipher::decrypt(bytes, kPass));
}
BENCHMARK(BM_DecipherTable200B)->Unit(benchmark::kMicrosecond);

// Uses the same table as BM_DecipherTable200B, so the difference between the two results is what
// decodeTable costs beyond the deciphering.
void BM_DecodeTable200B(benchmark::State& state) {
  nlohmann::json table = {{"salt", std::string(64, 'A')}, {"value", std::string(110, 'x')}};
  const std::string bytes = loom::loadsave::encodeTable(table, kPass);
  for (auto _ : state) benchmark::DoNotOptimize(loom::loadsave::decodeTable(bytes, kPass));
}
BENCHMARK(BM_DecodeTable200B)->Unit(benchmark::kMicrosecond);

}  // namespace
