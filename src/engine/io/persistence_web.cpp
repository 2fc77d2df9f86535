#include <emscripten.h>

#include "engine/io/persistence.h"

namespace engine {

// The page (see the site's boot script) owns the IndexedDB mounts and coalesces the syncs: one
// runs at a time, and a change made while one runs asks for another after it.
void persistSoon() {
  EM_ASM({
    if (Module.loomPersist) Module.loomPersist();
  });
}

}  // namespace engine
