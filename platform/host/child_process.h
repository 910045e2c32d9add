// Starting a real process for EXEC and waiting for it.
#ifndef PLATFORM_HOST_CHILD_PROCESS_H
#define PLATFORM_HOST_CHILD_PROCESS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace host {

// Runs program with the arguments (argv[0] included) and the environment,
// and waits until it has ended, by exit or by a signal. Returns 0, or the DOS
// error that fits the refusal: 2 when there is no such file, 8 when there is
// no memory for it, 11 when the system cannot run it (no "#!", a broken
// binary), 5 otherwise. SIGTERM or SIGHUP meanwhile is passed on to the child
// and what it started; once they have ended, the launcher ends by that signal.
// SIGTSTP stops them and the launcher; continued, all of them go on.
uint16_t run_child(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment);

}  // namespace host

#endif
