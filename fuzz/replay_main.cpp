// Without libFuzzer: runs the target's seeds, then every file named on the
// command line (a folder: every file in it), once each. A finding aborts;
// the suite runs this over the inputs that were findings once.
#include "fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

void run(const std::vector<std::uint8_t>& input) {
    LLVMFuzzerTestOneInput(input.data(), input.size());
}

int run_file(const std::filesystem::path& path) {
    std::fprintf(stderr, "replaying %s\n", path.c_str());
    std::ifstream in(path, std::ios::binary);
    run({std::istreambuf_iterator<char>(in), {}});
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    fuzz::init();
    int inputs = 0;
    for (const auto& seed : fuzz::seeds()) {
        run(seed);
        ++inputs;
    }
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path = argv[i];
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file()) inputs += run_file(entry.path());
        } else {
            inputs += run_file(path);
        }
    }
    std::printf("%d inputs, no finding\n", inputs);
    return 0;
}
