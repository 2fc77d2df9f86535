#include <emscripten/heap.h>
#include <malloc.h>

#include "engine/frame_stats.h"

namespace engine {

// A page's wasm memory only grows, and all of it is the page's to keep: its size is what the
// game holds of the browser's memory.
double residentMegabytes() {
  return static_cast<double>(emscripten_get_heap_size()) / (1024.0 * 1024.0);
}

double heapInUseMegabytes() {
  const struct mallinfo info = mallinfo();
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void releaseFreeHeap() {}

}  // namespace engine
