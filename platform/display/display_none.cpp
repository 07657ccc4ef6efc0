/*
 * Fills in the Display interface with empty overrides, so a caller can present and poll without a
 * screen.
 */
#include "display.h"
#include "displays.h"

namespace pc {

namespace {

class HeadlessDisplay final : public Display {
  public:
    void present(const Picture&) override {}
    void poll() override {}
};

} // namespace

std::unique_ptr<Display> open_headless_display() {
    return std::make_unique<HeadlessDisplay>();
}

} // namespace pc
