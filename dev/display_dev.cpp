// The display of a program run by `mode13 dev`: each picture goes into the
// screen it shares with the dev host, which shows it in its window; keys
// typed there come back through the same memory.
#include "dev_display.h"
#include "dev_screen.h"
#include "keyboard.h"
#include "machine.h"
#include "screenshot.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <new>
#include <string_view>
#include <sys/mman.h>

namespace pc {

namespace {

// What the out-of-memory handler reaches: the screen of the display open.
struct DevDisplayState {
    dev::Screen* shared_screen = nullptr;
};

DevDisplayState state;

// The dev host puts a limit on the program's memory: an allocation that
// fails is said in the screen, so that the host can tell it from a crash.
void on_out_of_memory() {
    if (state.shared_screen != nullptr) state.shared_screen->out_of_memory.store(true);
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

class DevDisplay final : public Display {
  public:
    explicit DevDisplay(dev::Screen* screen) : screen_(screen) {
        state.shared_screen = screen;
        std::set_new_handler(on_out_of_memory);
    }
    ~DevDisplay() override {
        std::set_new_handler(nullptr);
        state.shared_screen = nullptr;
        munmap(screen_, sizeof(dev::Screen));
    }

    void present(const Picture& picture) override {
        const std::uint32_t s = screen_->sequence.load(std::memory_order_relaxed);
        screen_->sequence.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        std::copy(picture.pixels.begin(), picture.pixels.end(), screen_->pixels.begin());
        screen_->palette = picture.palette;
        screen_->sequence.store(s + 2, std::memory_order_release);
    }

    void poll() override {
        const std::uint32_t written = screen_->inputs_written.load(std::memory_order_acquire);
        std::uint32_t read = screen_->inputs_read.load(std::memory_order_relaxed);
        for (; read != written; ++read) {
            const dev::Input in = screen_->inputs[read % dev::input_slots];
            switch (in.kind) {
            case dev::Input::Kind::key: press_key(in.scan, in.shift, in.ctrl, in.caps_lock); break;
            case dev::Input::Kind::ctrl_break: type_ctrl_break(); break;
            case dev::Input::Kind::pause: press_pause(); break;
            case dev::Input::Kind::print_screen: print_screen(); break;
            case dev::Input::Kind::capture: machine::toggle_capture(); break;
            }
        }
        screen_->inputs_read.store(read, std::memory_order_release);
        screen_->polls.fetch_add(1, std::memory_order_release);
    }

    void show_notice(std::string_view text) override {
        const std::size_t n = std::min(text.size(), screen_->notice_text.size() - 1);
        std::copy_n(text.begin(), n, screen_->notice_text.begin());
        screen_->notice_text[n] = '\0';
        screen_->notices.fetch_add(1, std::memory_order_release);
    }

    void show_paused(bool paused) override {
        screen_->paused.store(paused, std::memory_order_release);
    }

  private:
    dev::Screen* screen_;
};

} // namespace

namespace dev {

Outcome<std::unique_ptr<Display>> open_session_display() {
    const char* variable = std::getenv(screen_variable);
    if (variable == nullptr) return nullptr;
    const std::string_view descriptor = variable;
    int fd = -1;
    const auto [end, ec] =
        std::from_chars(descriptor.data(), descriptor.data() + descriptor.size(), fd);
    if (ec != std::errc() || end != descriptor.data() + descriptor.size() || fd < 0)
        return Refusal{std::string(screen_variable) + ": not a descriptor"};
    void* memory = mmap(nullptr, sizeof(Screen), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED)
        return Refusal{std::string(screen_variable) + ": the shared screen cannot be mapped"};
    return std::make_unique<DevDisplay>(static_cast<Screen*>(memory));
}

const char* session_folder() {
    return std::getenv(folder_variable);
}

} // namespace dev

} // namespace pc
