// The native launcher: the model PC with the terminal, the real standard
// handles and real child processes as its devices.
#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <string>
#include <vector>

#include "platform/host/controlling_terminal.h"
#include "platform/host/cursor_query.h"
#include "platform/host/host_handles.h"
#include "platform/host/machine_setup.h"
#include "platform/host/process_exec.h"
#include "platform/host/signals.h"
#include "platform/host/terminal_keyboard.h"
#include "platform/host/terminal_screen.h"
#include "platform/model/machine.h"

extern char** environ;

namespace {

constexpr int failure_status = 255;
// A terminal too narrow for the 40-column screen: refused before it is
// touched, with a status no ending of the launcher gives.
constexpr int too_narrow_status = 254;
constexpr int narrowest_terminal = 40;

bool terminal_speaks_utf8() {
    setlocale(LC_CTYPE, "");
    return strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// Whatever way the process leaves, the terminal is the user's again.
void restore_terminal_at_exit() { host::terminal_emergency_restore(); }

}  // namespace

int main(int argc, char** argv) {
    host::install_signal_handlers();
    host::open_controlling_terminal();
    atexit(restore_terminal_at_exit);

    const host::terminal_size size = host::terminal_window();
    if (size.columns < narrowest_terminal) {
        fprintf(stderr,
                "tamsvell: the terminal is %d columns wide; the launcher needs at least %d\n",
                size.columns, narrowest_terminal);
        return too_narrow_status;
    }
    const host::terminal_position cursor = host::query_cursor_position();
    const host::native_start start{std::vector<std::string>(argv + 1, argv + argc),
                                   environ,
                                   size.rows,
                                   size.columns,
                                   cursor.known,
                                   cursor.row,
                                   cursor.column};

    model::machine m;
    const bool arguments_cut = host::configure_machine(m.config, start);
    const model::device_kind input = host::kind_of_descriptor(0);
    const model::device_kind output = host::kind_of_descriptor(1);
    m.config.handle0 = input;
    m.config.handle1 = output;

    host::terminal_screen screen(size.rows, size.columns, m.config.rows, terminal_speaks_utf8());
    host::terminal_keyboard keyboard(screen);
    host::process_exec exec(screen);
    exec.arguments_cut = arguments_cut;
    exec.output_on_screen = output == model::device_kind::console;
    m.set_screen(&screen);
    m.set_keyboard(&keyboard);
    m.set_exec(&exec);
    m.boot();

    host::descriptor_device standard_input(0, input);
    host::descriptor_device standard_output(1, output);
    if (input != model::device_kind::invalid) m.set_handle(0, &standard_input);
    if (output != model::device_kind::invalid) m.set_handle(1, &standard_output);

    screen.start();
    model::run_result result;
    try {
        result = model::run_program(m);
    } catch (const std::exception& e) {
        // The model met something a PC would not do: say what, and leave the
        // terminal as it was found.
        host::terminal_emergency_restore();
        fprintf(stderr, "tamsvell: %s\n", e.what());
        return failure_status;
    }
    screen.flush(m);
    return result.ending == model::ending::dos1_return ? 0 : result.status;
}
