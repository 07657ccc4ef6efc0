# The kit as someone outside the repository has it, for the tests that use
# it so:
#   install_kit WORK BUILD_DIR   the kit component of BUILD_DIR installed alone
#                                into the scratch prefix WORK/kit, `prefix`;
#                                a failed install shows its output and ends
#                                the test
#   write_lines_project FOLDER   a project through the graphics library: a
#                                line and a text, and a pixel that moves one
#                                place a frame; written with the runner's old
#                                names (frame::Effect, mode13::frame), as
#                                effects written before it was renamed are
install_kit() {
    prefix="$1/kit"
    cmake --install "$2" --component kit --prefix "$prefix" >"$1/install.log" ||
        { cat "$1/install.log"; exit 1; }
}

write_lines_project() {
    mkdir -p "$1"
    cat >"$1/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(lines LANGUAGES CXX)
find_package(mode13 CONFIG REQUIRED)
mode13_add_program(lines lines.cpp GRAPHICS)
target_link_libraries(lines PRIVATE mode13::frame)
EOF
    cat >"$1/lines.cpp" <<'EOF'
#include "bgi.h"
#include "bgi_mode.h"
#include "vga.h"

namespace lines {
namespace {
int x = 0;
void setup() {
    pc::setcolor(15);
    pc::line(0, 0, pc::getmaxx(), pc::getmaxy());
    pc::outtextxy(8, 8, "lines");
}
void step() {
    pc::wait_retrace();
    pc::putpixel(x++, 100, 14);
}
} // namespace
extern const frame::Effect lines{setup, step};
} // namespace lines
EOF
}
