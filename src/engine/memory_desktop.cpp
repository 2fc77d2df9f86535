/*
 * Reports the process's memory from the kernel and the C library's heap, in megabytes.
 */
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include "engine/frame_stats.h"

namespace engine {

double residentMegabytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long size = 0, resident = 0;
  const int n = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  if (n != 2) return 0;
  // The second field of statm counts pages: 25600 pages of 4096 bytes are 100 MB.
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

double heapInUseMegabytes() {
  const struct mallinfo2 info = mallinfo2();
  // Blocks mapped separately are not in uordblks.
  return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void releaseFreeHeap() {
  malloc_trim(0);
}

}  // namespace engine
