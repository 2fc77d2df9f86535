// Keeping what the game writes. On the desktop a written file is kept by the file system; in
// the browser the documents and caches live in memory backed by the page's IndexedDB, and only
// what has been copied there survives a closed tab.
#pragma once

namespace engine {

// Called after a file in the game's directories was written, renamed or removed: asks for the
// change to be made durable soon (in the browser, one sync to IndexedDB, coalesced).
void persistSoon();

}  // namespace engine
