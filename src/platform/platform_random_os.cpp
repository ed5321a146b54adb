// The desktop's secure random bytes, from the operating system.
#include "platform.h"

#include <errno.h>
#include <sys/random.h>

int platform_random(void *out, size_t size)
{
    unsigned char *at = (unsigned char *)out;
    while (size > 0) {
        ssize_t n = getrandom(at, size, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return -1;
        }
        at += n;
        size -= (size_t)n;
    }
    return 0;
}
