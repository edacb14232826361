// Preloaded into a program (LD_PRELOAD), it stands in for the C library's
// mode changes: each fails with the error number given in
// REFUSED_MODE_CHANGE_ERRNO (EPERM without it), as on a file system that
// refuses them: FAT through FUSE, a CIFS share without Unix extensions, some
// removable-media mounts.

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>

namespace {
int refused()
{
    const char* number = std::getenv("REFUSED_MODE_CHANGE_ERRNO");
    errno = number ? std::atoi(number) : EPERM;
    return -1;
}
}

extern "C" {
int chmod(const char*, mode_t)
{
    return refused();
}

int fchmod(int, mode_t)
{
    return refused();
}

int fchmodat(int, const char*, mode_t, int)
{
    return refused();
}
}
