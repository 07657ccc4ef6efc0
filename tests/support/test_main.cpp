// The tests' main: the machine gets the native programs' host, as a
// program's main hands it, before any test runs the PC in-process.
#include "program_host.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    pc::use_program_host();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
