// Under libFuzzer: the target's set-up, and with MODE13_WRITE_SEEDS=FOLDER
// the target's seed inputs written there (one file each) instead of a run.
#include "fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("MODE13_WRITE_SEEDS")) {
        int n = 0;
        for (const auto& seed : fuzz::seeds()) {
            const std::string path = std::string(folder) + "/seed-" + std::to_string(++n);
            std::FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr || std::fwrite(seed.data(), 1, seed.size(), file) != seed.size() ||
                std::fclose(file) != 0) {
                std::perror(path.c_str());
                std::exit(1);
            }
        }
        std::exit(0);
    }
    fuzz::init();
    return 0;
}
