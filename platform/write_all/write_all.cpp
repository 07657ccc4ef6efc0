/*
 * Loops over write until the view is empty, dropping from its front whatever each call accepted.
 */
#include "write_all.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace pc {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // Waits at most 100 ms, then writes again whatever poll returned.
            pollfd ready{fd, POLLOUT, 0};
            ::poll(&ready, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

} // namespace pc
