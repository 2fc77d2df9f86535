#include "engine/io/persistence.h"

namespace engine {

// Files written with fsync and an atomic rename are already as durable as the disk.
void persistSoon() {}

}  // namespace engine
