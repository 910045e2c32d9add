#include "platform/host/machine_setup.h"

#include <string.h>

namespace host {

namespace {

constexpr size_t tail_room = 127;           // PSP 81h to FFh
constexpr size_t environment_room = 32768;  // the most a DOS environment block holds
constexpr char program_path[] = "C:\\TAMSVELL.COM";

}  // namespace

dos_tail command_tail_for(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) text += " " + argument;
    dos_tail tail{};
    const bool cut = text.size() > tail_room - 1;
    const size_t length = cut ? tail_room : text.size();
    tail.bytes[0] = uint8_t(length);
    memcpy(&tail.bytes[1], text.data(), length);
    if (!cut) tail.bytes[1 + length] = 0x0D;
    tail.cut = cut;
    return tail;
}

std::vector<std::string> environment_for(char** host_environment, const std::string& program) {
    // The block ends in an empty string; DOS 3 and later put a count word and
    // the program's path behind it.
    size_t used = 1 + 2 + program.size() + 1;
    std::vector<std::string> entries;
    for (char** variable = host_environment; variable && *variable; ++variable) {
        const size_t length = strlen(*variable) + 1;
        if (used + length > environment_room) break;
        used += length;
        entries.emplace_back(*variable);
    }
    return entries;
}

text_mode text_mode_for(int terminal_rows, int terminal_columns) {
    text_mode mode{3, 25};
    if (terminal_columns < 80) mode.mode = 1;
    if (terminal_rows >= 50) mode.rows = 50;
    else if (terminal_rows >= 43) mode.rows = 43;
    return mode;
}

bool configure_machine(model::machine_config& config, const native_start& start) {
    config.dos_major = 5;
    config.dos_minor = 0;
    config.adapter = model::adapter::vga;
    const text_mode mode = text_mode_for(start.terminal_rows, start.terminal_columns);
    config.video_mode = mode.mode;
    config.rows = mode.rows;
    const int columns = mode.mode == 3 ? 80 : 40;
    if (start.cursor_known) {
        config.cursor_row =
            uint8_t(start.cursor_row - 1 < mode.rows ? start.cursor_row - 1 : mode.rows - 1);
        config.cursor_column =
            uint8_t(start.cursor_column - 1 < columns ? start.cursor_column - 1 : columns - 1);
    }
    config.program_path = program_path;
    config.environment = environment_for(start.environment, program_path);
    const dos_tail tail = command_tail_for(start.arguments);
    config.tail = tail.bytes;
    return tail.cut;
}

}  // namespace host
