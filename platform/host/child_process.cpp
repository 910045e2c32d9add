#include "platform/host/child_process.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

namespace host {

namespace {

constexpr uint16_t file_not_found = 2;
constexpr uint16_t access_denied = 5;
constexpr uint16_t insufficient_memory = 8;

uint16_t dos_error_for(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return file_not_found;
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
        return insufficient_memory;
    default:
        return access_denied;
    }
}

std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (const std::string& s : strings) result.push_back(const_cast<char*>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

}  // namespace

uint16_t run_child(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment) {
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);

    // The child starts with the signals as a program started from the shell
    // has them: Ctrl+C and a closed pipe are its own to act on.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t child = 0;
    const int refused = posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    if (refused != 0) return dos_error_for(refused);

    // Exit code or signal: either way the child has ended, and that is all
    // EXEC reports.
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return 0;
}

}  // namespace host
