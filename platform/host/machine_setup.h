// The model PC as the native launcher finds it: DOS 5.0 with 640 KB, a VGA
// whose text mode follows the terminal, the PSP filled from argv and the
// environment block from the host environment, as DOS would fill them.
#ifndef PLATFORM_HOST_MACHINE_SETUP_H
#define PLATFORM_HOST_MACHINE_SETUP_H

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "platform/model/machine.h"

namespace host {

struct dos_tail {
    std::array<uint8_t, 128> bytes;  // PSP:80h onwards
    // The arguments are longer than a tail can hold (126 characters): the
    // tail is then filled to its last byte with no carriage return, so that
    // the command made of it is too long for the command interpreter.
    bool cut;
};
// Each argument behind one blank, then a carriage return.
dos_tail command_tail_for(const std::vector<std::string>& arguments);

// The host's variables in order, as many as a DOS environment block holds.
std::vector<std::string> environment_for(char** host_environment, const std::string& program_path);

struct text_mode {
    uint8_t mode;  // 3: 80 columns, 1: 40
    uint8_t rows;  // 25, 43 or 50
};
text_mode text_mode_for(int terminal_rows, int terminal_columns);

struct native_start {
    std::vector<std::string> arguments;  // argv[1...]
    char** environment;
    int terminal_rows;
    int terminal_columns;
    bool cursor_known;
    int cursor_row;  // from 1
    int cursor_column;
};
// Returns whether the arguments had to be cut.
bool configure_machine(model::machine_config& config, const native_start& start);

}  // namespace host

#endif
