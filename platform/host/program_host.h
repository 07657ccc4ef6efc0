// The one call a program's main makes before anything else: it hands the
// machine the host of the kind of build the program is linked into (the
// native build's, the browser's, a port's), whose `host` target defines it.
#pragma once

namespace pc {

void use_program_host();

} // namespace pc
