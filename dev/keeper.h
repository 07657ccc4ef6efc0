// The keeper of one child of the dev session (a build, a run of the effect):
// the dev session's own program run again, which runs the child under it and ends
// every process under it with it, whatever process group or session they
// took (the compilers a build tool starts, the effect's own children):
// - the dev session asks it over its line (a socket): it sends them a termination
//   signal, and a kill a second later;
// - the child ends: whatever it left behind is killed;
// - the dev session ends, even killed outright: its end of the line closes, and
//   everything is killed at once.
// Orphans below it come to it (a child subreaper), so that none escapes.
// It then sends the child's wait status over the line and exits with the
// child's code (128 + the signal that ended it). The line is a socket, or a
// pipe whose other end only the session holds (kit.sh is one).
#pragma once

#include <cstdint>

namespace dev::keeper {

// The option that makes mode13-dev a keeper:
//   mode13-dev --keep DATA_LIMIT COMMAND [ARGUMENT...]
// DATA_LIMIT: the child's soft limit on its data in bytes (RLIMIT_DATA), 0
// for none.
inline constexpr const char* option = "--keep";
// Where the keeper finds its line, and where a run of the effect finds its
// shared screen.
inline constexpr int screen_descriptor = 3, line_descriptor = 4;
// The one request on the line.
inline constexpr char stop_request = 's';

int keep(const char* data_limit, char** command);

} // namespace dev::keeper
