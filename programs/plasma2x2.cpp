/*
 * Hands the plasma effect to the direct-mode runner, which never returns.
 */
#include "plasma.h"

int main() {
    frame::run_direct_mode(plasma::plasma2x2);
}
