#include "engine/packs/packs.h"

namespace engine {
namespace {

// The desktop ships its resource directory whole.
class AllThere : public Packs {
 public:
  void request(const std::string&) override {}
  PackStatus status(const std::string&) const override { return {}; }
};

}  // namespace

std::unique_ptr<Packs> makePlatformPacks() {
  return std::make_unique<AllThere>();
}

}  // namespace engine
