/*
 * Hands the fire effect to the direct-mode runner, which never returns.
 */
#include "fire.h"

int main() {
    frame::run_direct_mode(fire::fire2x2);
}
