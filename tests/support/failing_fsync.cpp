// Preloaded into a program (LD_PRELOAD) to stand for a disk that fails to
// write its data out: every fsync and fdatasync fails with EIO, as after a
// write-back error.
#include <cerrno>

extern "C" __attribute__((visibility("default"))) int fsync(int) {
    errno = EIO;
    return -1;
}

extern "C" __attribute__((visibility("default"))) int fdatasync(int) {
    errno = EIO;
    return -1;
}
