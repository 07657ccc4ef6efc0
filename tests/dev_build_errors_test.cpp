// The first error of a failed build, as the dev session shows it: from the
// output of GCC, of the linker and of CMake as they print it.
#include "build_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each case feeds a whole build log to dev::first_error and compares the one line it returns. That
// line drops the column and the "error:" label: "/home/u/solid/solid.cpp:12:21: error: ..."
// becomes "solid.cpp:12: ...".
TEST(DevBuildErrors, TheFirstErrorAsFileLineMessage) {
    struct Case {
        const char* what;
        // An empty `expected` means no error was recognised, as for ninja's line, which has
        // "error:" in it but no source position.
        std::string output, expected;
    };
    // The escapes are UTF-8 bytes of curly quotes, expected back as plain ones; the three bytes of
    // the bullet come back as a single '?'. The literal is split before "colour" because a hex
    // escape takes every hex digit after it, so \x98 would swallow the 'c'.
    const std::vector<Case> cases{
        {"a compiler's error, the file named from the project",
         "[1/2] Building CXX object CMakeFiles/solid.dir/solid.cpp.o\n"
         "FAILED: CMakeFiles/solid.dir/solid.cpp.o\n"
         "/usr/bin/c++ -O3 -c /home/u/solid/solid.cpp\n"
         "/home/u/solid/solid.cpp: In function \xe2\x80\x98int main()\xe2\x80\x99:\n"
         "/home/u/solid/solid.cpp:12:21: error: \xe2\x80\x98"
         "colour\xe2\x80\x99 was not declared "
         "in this scope\n"
         "   12 | int main() { return colour; }\n"
         "/home/u/solid/solid.cpp:14:1: error: expected \xe2\x80\x98;\xe2\x80\x99\n",
         "solid.cpp:12: 'colour' was not declared in this scope"},
        {"in a subfolder, after warnings and in colour",
         "/home/u/solid/parts/a.h:3:5: warning: unused variable\n"
         "\x1b[01m\x1b[K/home/u/solid/parts/a.h:7:\x1b[m\x1b[K \x1b[01;31m\x1b[Kfatal error: "
         "\x1b[m\x1b[Kmissing.h: No such file or directory\n",
         "parts/a.h:7: missing.h: No such file or directory"},
        {"a file outside the project keeps its path",
         "/usr/include/mode13/vga.h:40:3: error: redefinition of \xe2\x80\x9cx\xe2\x80\x9d\n",
         "/usr/include/mode13/vga.h:40: redefinition of \"x\""},
        {"a CRLF line and a character not in the font",
         "/home/u/solid/solid.cpp:2:1: error: stray \xe2\x80\xa2 in program\r\n",
         "solid.cpp:2: stray ? in program"},
        {"CMake's error and its message on the next line",
         "CMake Error at CMakeLists.txt:3 (foo_bar):\n  Unknown CMake command \"foo_bar\".\n\n",
         "CMakeLists.txt:3: Unknown CMake command \"foo_bar\"."},
        {"the linker's",
         "/usr/bin/ld: CMakeFiles/solid.dir/solid.cpp.o: in function `main':\n"
         "solid.cpp:(.text+0x5): undefined reference to `f()'\n"
         "collect2: error: ld returned 1 exit status\n",
         "undefined reference to `f()'"},
        {"nothing recognised", "ninja: error: loading 'build.ninja': No such file\n", ""},
    };
    // The project folder is given without a trailing slash, yet the expected paths start without
    // one. EXPECT_EQ lets the remaining cases run after a mismatch, and `what` tells which one
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(dev::first_error(c.output, "/home/u/solid"), c.expected) << c.what;
}

} // namespace
