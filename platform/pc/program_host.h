// The one call a program's main makes before anything else: it hands the
// machine the host of the kind of build the program is linked into. The PC
// only declares it: each kind of build's `host` target defines it (the
// native build's, the browser's, a port's), and the PC never calls it.
#pragma once

namespace pc {

void use_program_host();

} // namespace pc
