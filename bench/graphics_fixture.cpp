/*
 * Writes the encoded driver to disk, installs it under the same name and lets initgraph find it in
 * that folder. The file must be complete before initgraph runs. After true the library is open,
 * and the caller ends with closegraph.
 */
#include "graphics_fixture.h"

#include "bgi.h"
#include "bgi_driver_file.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace bench {

namespace {
// Detection callback: by BGI convention a result of zero or more means the adapter is present and
// gives its mode.
std::int16_t answer_0() {
    return 0;
}
} // namespace

bool open_graphics(benchmark::State& state) {
    // The final 0 keeps a VGA_DISPLAY already set by the user.
    setenv("VGA_DISPLAY", "none", 0);
    const auto folder = std::filesystem::temp_directory_path() / "mode13_bench_graphics";
    std::filesystem::create_directories(folder);
    std::array<std::uint8_t, pc::driver_file_max_size> bytes{};
    const std::size_t size = pc::encode_driver_file(pc::vga256_driver(), bytes);
    std::FILE* file = std::fopen((folder / "VGA256.BGI").c_str(), "wb");
    if (file == nullptr) {
        state.SkipWithError("cannot write the driver file");
        return false;
    }
    std::fwrite(bytes.data(), 1, size, file);
    std::fclose(file);
    pc::installuserdriver("VGA256", answer_0);
    std::int16_t driver = pc::detect_driver;
    std::int16_t mode = 0;
    pc::initgraph(driver, mode, folder.string());
    if (pc::graphresult() != pc::grOk) {
        state.SkipWithError("initgraph failed");
        return false;
    }
    return true;
}

} // namespace bench
