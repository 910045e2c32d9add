#include "platform/host/process_exec.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/child_process.h"
#include "platform/host/controlling_terminal.h"
#include "platform/host/cursor_query.h"
#include "platform/host/terminal_screen.h"
#include "platform/model/machine.h"

namespace host {

namespace {

constexpr char default_interpreter[] = "\\COMMAND.COM";
constexpr char shell[] = "/bin/sh";
constexpr uint16_t file_not_found = 2;
constexpr uint16_t access_denied = 5;
constexpr uint16_t insufficient_memory = 8;

}  // namespace

std::string host_program(const std::string& as_given, const std::string& resolved,
                         char current_drive) {
    if (as_given == default_interpreter ||
        resolved == model::resolve_dos_path(default_interpreter, current_drive))
        return shell;
    return as_given;
}

std::vector<std::string> child_arguments(const std::string& program, const std::string& tail) {
    std::vector<std::string> arguments{program};
    if (tail.size() >= 3 && tail[0] == '/' && (tail[1] == 'C' || tail[1] == 'c') &&
        tail[2] == ' ') {
        arguments.push_back("-c");
        arguments.push_back(tail.substr(3));
        return arguments;
    }
    const size_t start = tail.find_first_not_of(' ');
    if (start != std::string::npos) arguments.push_back(tail.substr(start));
    return arguments;
}

uint16_t process_exec::find(model::machine& m, const std::string& path,
                            const std::string& given_path) {
    // A command made of cut arguments is not the user's command.
    if (arguments_cut) return access_denied;
    program_ = host_program(given_path, path, m.config.current_drive);
    struct stat about;
    if (program_.empty()) return file_not_found;
    if (stat(program_.c_str(), &about) != 0)
        return errno == ENOMEM ? insufficient_memory : file_not_found;
    if (S_ISDIR(about.st_mode) || access(program_.c_str(), X_OK) != 0) return access_denied;
    return 0;
}

uint16_t process_exec::run(model::child_context& child) {
    model::machine& m = child.pc();
    screen_.flush(m);
    if (const uint16_t refused =
            run_child(program_, child_arguments(program_, child.tail_text()), child.environment()))
        return refused;
    // The window may have been resized while the child ran.
    const terminal_size size = terminal_window();
    screen_.terminal_drawn_by_child(m, size.rows, size.columns);
    // Where the child left the cursor is where DOS's BIOS would have it.
    const terminal_position at = query_cursor_position();
    if (!at.known) return 0;
    const model::machine::cursor_position cursor =
        screen_.take_child_cursor(m, at.row - 1, at.column - 1, output_on_screen);
    child.set_cursor(cursor.row, cursor.column, m.video.active_page());
    return 0;
}

}  // namespace host
