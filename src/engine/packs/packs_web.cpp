#include <emscripten.h>

#include "engine/packs/packs.h"

namespace engine {
namespace {

// The page (the site's loader) fetches the packs and answers for them; a page without packs
// (a test program) has everything already.
EM_JS(void, loom_pack_request, (const char* name), {
  if (Module.loomPacks) Module.loomPacks.request(UTF8ToString(name));
});
EM_JS(int, loom_pack_state, (const char* name),
      { return Module.loomPacks ? Module.loomPacks.state(UTF8ToString(name)) : 2; });
EM_JS(double, loom_pack_progress, (const char* name),
      { return Module.loomPacks ? Module.loomPacks.progress(UTF8ToString(name)) : 1; });

class PagePacks : public Packs {
 public:
  void request(const std::string& name) override { loom_pack_request(name.c_str()); }
  PackStatus status(const std::string& name) const override {
    const int state = loom_pack_state(name.c_str());
    if (state < 0 || state > 3) return {PackState::Failed, 0};
    return {static_cast<PackState>(state), loom_pack_progress(name.c_str())};
  }
};

}  // namespace

std::unique_ptr<Packs> makePlatformPacks() {
  return std::make_unique<PagePacks>();
}

}  // namespace engine
