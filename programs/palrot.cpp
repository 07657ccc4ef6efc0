/*
 * Hands its effect to the graphics-library runner, which never returns.
 */
#include "palrot.h"

int main() {
    frame::run_bgi_mode(palrot::palrot);
}
