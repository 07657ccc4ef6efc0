/*
 * Binds each effect to its runner in a function without arguments, so that the header's table can
 * hold plain function pointers.
 */
#include "program_table.h"

#include "fire.h"
#include "palrot.h"
#include "plasma.h"
#include "spin3d.h"

namespace program_table {

void run_fire4x4() {
    frame::run_direct_mode(fire::fire4x4);
}
void run_fire2x4() {
    frame::run_direct_mode(fire::fire2x4);
}
void run_fire2x2() {
    frame::run_direct_mode(fire::fire2x2);
}
void run_fire2x1() {
    frame::run_direct_mode(fire::fire2x1);
}
void run_plasma2x2() {
    frame::run_direct_mode(plasma::plasma2x2);
}
void run_plasma2x1() {
    frame::run_direct_mode(plasma::plasma2x1);
}
// Unlike spin3d's own main, this sets no command line before the runner starts.
void run_spin3d() {
    frame::run_bgi_mode(spin3d::spin3d);
}
void run_palrot() {
    frame::run_bgi_mode(palrot::palrot);
}

} // namespace program_table
