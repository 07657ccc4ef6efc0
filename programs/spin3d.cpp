/*
 * Passes on the command line first, because the runner never returns.
 */
#include "spin3d.h"
#include "command_line.h"

int main(int argc, char** argv) {
    pc::set_command_line(argc, argv);
    frame::run_bgi_mode(spin3d::spin3d);
}
