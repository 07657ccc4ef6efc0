// An X server that does not answer, for the window tests of a run held by
// its window system:
//   x_server_stub silent     takes connections and never answers one
//   x_server_stub relay M    passes each connection on to the server of
//                            display :M until SIGUSR1, then stops passing
//                            anything either way (a server that stopped
//                            reading and answering mid-run)
// It takes the first free display number from 50 on (its lock file and its
// sockets, as an X server does), prints that number, then a line
// "accepted" for each connection; SIGTERM ends it, its files removed.
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

std::string lock_path, socket_path;
volatile std::sig_atomic_t ending = 0, stopped = 0;

extern "C" void on_end(int) {
    ending = 1;
}
extern "C" void on_stop(int) {
    stopped = 1;
}

sockaddr_un address(const std::string& path, bool abstract) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
    return a;
}

socklen_t length(const std::string& path, bool abstract) {
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() +
                                  (abstract ? 1 : 0));
}

int listening(const std::string& path, bool abstract) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = address(path, abstract);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&a), length(path, abstract)) != 0 ||
        listen(fd, 16) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

int connected(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = address(path, false);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&a), length(path, false)) != 0) {
        std::perror("x_server_stub: cannot reach the server relayed to");
        std::exit(2);
    }
    return fd;
}

// Copies what one end has written to the other; false once it closed.
bool pass(int from, int to) {
    std::array<char, 65536> buffer{};
    const ssize_t n = read(from, buffer.data(), buffer.size());
    if (n <= 0) return n < 0 && errno == EINTR;
    for (ssize_t done = 0; done < n;) {
        const ssize_t w = write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
        if (w < 0 && errno != EINTR) return false;
        if (w > 0) done += w;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool relay = argc == 3 && std::strcmp(argv[1], "relay") == 0;
    if (!relay && !(argc == 2 && std::strcmp(argv[1], "silent") == 0)) {
        std::fprintf(stderr, "usage: x_server_stub silent | relay DISPLAY_NUMBER\n");
        return 2;
    }
    const std::string relayed = relay ? "/tmp/.X11-unix/X" + std::string(argv[2]) : "";
    mkdir("/tmp/.X11-unix", 01777);

    int files = -1, abstract = -1, number = 50;
    for (; number < 1000; ++number) {
        lock_path = "/tmp/.X" + std::to_string(number) + "-lock";
        const int lock = open(lock_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (lock < 0) continue;
        const std::string pid = std::to_string(getpid());
        const std::string line =
            std::string(10 - std::min<std::size_t>(10, pid.size()), ' ') + pid + "\n";
        if (write(lock, line.data(), line.size()) < 0) return 2;
        close(lock);
        socket_path = "/tmp/.X11-unix/X" + std::to_string(number);
        files = listening(socket_path, false);
        abstract = files < 0 ? -1 : listening(socket_path, true);
        if (abstract >= 0) break;
        if (files >= 0) {
            close(files);
            unlink(socket_path.c_str());
        }
        unlink(lock_path.c_str());
    }
    if (abstract < 0) {
        std::fprintf(stderr, "x_server_stub: no free display number\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = on_end;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    action.sa_handler = on_stop;
    sigaction(SIGUSR1, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("%d\n", number);
    std::fflush(stdout);

    // Client and server ends in pairs: fds[2k] the client's, fds[2k+1] the server's.
    std::vector<int> fds;
    while (!ending) {
        std::vector<pollfd> watched{{files, POLLIN, 0}, {abstract, POLLIN, 0}};
        if (!stopped)
            for (int fd : fds) watched.push_back({fd, POLLIN, 0});
        if (poll(watched.data(), watched.size(), -1) < 0) continue;
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if ((watched[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            if (i < 2) {
                const int client = accept4(watched[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) continue;
                fds.push_back(client);
                fds.push_back(relay ? connected(relayed) : -1);
                std::printf("accepted\n");
                std::fflush(stdout);
            } else if (const std::size_t k = i - 2; !stopped && fds[k] >= 0 && fds[k ^ 1] >= 0) {
                if (!pass(fds[k], fds[k ^ 1])) {
                    close(fds[k]);
                    close(fds[k ^ 1]);
                    fds[k] = fds[k ^ 1] = -1;
                }
            }
        }
        std::erase(fds, -1); // the silent server's and the closed pairs, kept in pairs
        if (!relay) fds.clear();
    }
    unlink(socket_path.c_str());
    unlink(lock_path.c_str());
}
