// Where the launcher finds what it starts, each path from the launcher's own
// folder unless it is absolute: one layout for the build tree, one for an
// installation.
#pragma once

namespace launcher {

struct Layout {
    const char* invoked_as; // how the usage names the command
    const char* programs;   // the programs, the reel, pt3 and the dev session
    const char* data;       // their data files, where the programs run
    const char* kit_prefix; // the kit that `mode13 dev` builds against
    const char* kit_script; // kit.sh: new, dev and the kit's other commands
    const char* templates;  // what `mode13 new` writes
};

extern const Layout layout;

} // namespace launcher
