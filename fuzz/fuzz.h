// What every fuzz target provides and may use. A target is one file with
// LLVMFuzzerTestOneInput, its set-up and its seed inputs; it checks the
// parser under test against a plain reference and stops at the first
// difference. Built with libFuzzer under the fuzz preset, or with a main
// that replays given inputs (every other build, so the suite replays them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// Once before the first input.
void init();
// Inputs to start from, written by the target itself.
std::vector<std::vector<std::uint8_t>> seeds();

// Stops the run with `what` when `ok` is false: a finding.
void check(bool ok, std::string_view what);

// Reads an input from the front; past its end every read gives zeros.
class Input {
  public:
    explicit Input(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool empty() const { return at_ >= bytes_.size(); }
    std::uint8_t byte() { return empty() ? 0 : bytes_[at_++]; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    // Up to `n` bytes, fewer at the end.
    std::span<const std::uint8_t> take(std::size_t n) {
        const std::size_t count = std::min(n, bytes_.size() - std::min(at_, bytes_.size()));
        const auto part = bytes_.subspan(std::min(at_, bytes_.size()), count);
        at_ += count;
        return part;
    }
    std::span<const std::uint8_t> rest() { return take(bytes_.size()); }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

} // namespace fuzz
