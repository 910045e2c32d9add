// Preloaded into the launcher (LD_PRELOAD): holds the child of its fork
// at the instant fork returns there, before the child has run a line of the
// launcher's, so that a test can signal it then. HOLD_FORK=PATH: the child
// writes its process ID to PATH, then waits until PATH.go exists. Neither
// variable reaches the programs the launcher starts.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

char hold_path[4096];

__attribute__((constructor)) void take_setting() {
    if (const char* path = getenv("HOLD_FORK")) snprintf(hold_path, sizeof hold_path, "%s", path);
    unsetenv("HOLD_FORK");
    unsetenv("LD_PRELOAD");
}

// Only calls that neither take signals nor need them: the child's mask is
// whatever the launcher left it.
void hold_here() {
    char text[32], written[sizeof hold_path + 8], go[sizeof hold_path + 8];
    const int length = snprintf(text, sizeof text, "%d\n", int(getpid()));
    snprintf(written, sizeof written, "%s.tmp", hold_path);
    snprintf(go, sizeof go, "%s.go", hold_path);
    const int fd = open(written, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, text, size_t(length)) != length) _exit(120);
    close(fd);
    rename(written, hold_path);
    const timespec pause{0, 10 * 1000 * 1000};
    while (access(go, F_OK) != 0) nanosleep(&pause, nullptr);
}

}  // namespace

extern "C" pid_t fork() {
    using fork_call = pid_t (*)();
    static const fork_call real_fork = reinterpret_cast<fork_call>(dlsym(RTLD_NEXT, "fork"));
    const pid_t pid = real_fork();
    if (pid == 0 && hold_path[0]) hold_here();
    return pid;
}
