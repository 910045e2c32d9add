// The EXEC device: a child is a real process, and the launcher waits for it.
//
// The DOS default interpreter "\COMMAND.COM" stands for /bin/sh; any other
// interpreter path is a host program, run as it is named. A tail "/C text"
// becomes "-c" and "text", one argument; an empty tail starts the program
// with no arguments. For the time of the child the terminal is the user's
// (the keyboard handler is off the vector then) and the launcher ignores
// Ctrl+C; afterwards the cursor is where the child left it. A program the
// system refuses to start (ENOEXEC and the like) fails the EXEC.
#ifndef PLATFORM_HOST_PROCESS_EXEC_H
#define PLATFORM_HOST_PROCESS_EXEC_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/model/devices.h"

namespace host {

class terminal_screen;

class process_exec : public model::exec_device {
public:
    explicit process_exec(terminal_screen& screen) : screen_(screen) {}

    uint16_t find(model::machine& m, const std::string& path,
                  const std::string& given_path) override;
    uint16_t run(model::child_context& child) override;

    // Set when the launcher's arguments did not fit a DOS command tail: no
    // command built from them is run.
    bool arguments_cut = false;
    // Whether the launcher's standard output is the console.
    bool output_on_screen = true;

private:
    terminal_screen& screen_;
    std::string program_;  // the host program find() settled on
};

// The host program for an interpreter path: as_given is the path the
// program handed EXEC, resolved is what DOS made of it.
std::string host_program(const std::string& as_given, const std::string& resolved,
                         char current_drive);
// The arguments (argv[0] included) for a DOS command tail.
std::vector<std::string> child_arguments(const std::string& program, const std::string& tail);

}  // namespace host

#endif
