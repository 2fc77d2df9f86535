// Reading a long chart: 20,000 notes over the six playable columns, the gate lane and long notes.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/log.h"
#include "play/bms_reader.h"

namespace {

// Generates a long chart as text and times how fast the BMS reader turns it into lanes. The text
// is built once, before the timed loop, and each iteration parses that same string again. The
// report gives the notes and holds found by the last parse and the bytes read per second.
std::string bigChart(int notes) {
  std::string text = "#BPM 150\n#STAGEFILE s.png\n#BPM01 180\n";
  text += "*---------------------- MAIN DATA FIELD\n";
  const char* channels[] = {"11", "12", "18", "19", "13", "15", "14", "51"};
  int placed = 0;
  for (int measure = 0; placed < notes && measure < 1000; ++measure) {
    char head[8];
    std::snprintf(head, sizeof head, "#%03d", measure);
    if (measure == 0) text += std::string(head) + "01:0A\n";
    if (measure == 8) text += std::string(head) + "08:01\n";
    // Channel 03 holds its tempo in hex: 96 is 150 at measures 0, 32 and 64, and B4 is 180 at 16,
    // 48 and 80.
    if (measure % 16 == 0) text += std::string(head) + (measure % 32 ? "03:B4\n" : "03:96\n");
    for (const char* channel : channels) {
      std::string data;
      for (int unit = 0; unit < 16; ++unit) {
        // Each channel gets 4 notes a measure, so the 8 channels place 32 and 20,000 notes fill
        // measures 0 to 624.
        const bool on = (unit + measure) % 4 == 0 && placed < notes;
        data += on ? "01" : "00";
        placed += on;
      }
      text += std::string(head) + channel + ":" + data + "\n";
    }
  }
  return text;
}

void BM_ParseChart20000Notes(benchmark::State& state) {
  const std::string text = bigChart(20000);
  engine::LogCapture::setQuiet(true);
  engine::LogCapture quiet;
  size_t notes = 0;
  for (auto _ : state) {
    auto chart = loom::bmsReader::parseText(text, loom::bmsReader::IDENTITY_LANES, 0);
    // SkipWithError does not leave the loop by itself; without the break the code below would
    // dereference an empty chart.
    if (!chart) {
      state.SkipWithError("the generated chart was rejected");
      break;
    }
    notes = 0;
    for (const auto& lane : chart->lanes) notes += lane.note.size() + lane.hold.size();
    benchmark::DoNotOptimize(chart);
  }
  state.counters["notes"] = static_cast<double>(notes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseChart20000Notes)->Unit(benchmark::kMillisecond);

}  // namespace
