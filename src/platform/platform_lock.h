// Holding an advisory lock on a file for the life of the program, on the machines that have one.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Lets go of the lock held through *fd (when there is one), then takes the lock on the file at
// path (made when missing, mode 0600, never through a link) and keeps its descriptor in *fd: 1 when
// held, 0 when another process holds it, -1 when it cannot be had (errno says why). flock, which
// Linux carries over to a shared (NFS) folder as a lock of the whole file. platform_lock_file of
// the desktop, the console and the test fake.
inline int platform_flock_file(const char *path, int *fd)
{
    if (*fd >= 0) {
        close(*fd);
        *fd = -1;
    }
    int lock = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0600);
    if (lock < 0) {
        return -1;
    }
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(lock);
        errno = error;
        return error == EWOULDBLOCK ? 0 : -1;
    }
    *fd = lock;
    return 1;
}
