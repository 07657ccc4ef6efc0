// mkbgi: writes the graphics library's driver file for the VGA256 driver.
//   mkbgi OUTPUT   writes OUTPUT (normally bin/VGA256.BGI)
// Exit code 0 on success, 1 on a usage or write error (with a message).
#include "bgi_driver_file.h"

#include <array>
#include <cstdio>
#include <span>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: mkbgi OUTPUT\n", stderr);
        return 1;
    }
    std::array<std::uint8_t, pc::driver_file_max_size> bytes{};
    const std::size_t size = pc::encode_driver_file(pc::vga256_driver(), bytes);
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
