#include "launcher/launch_sequence.h"

#include "console/command.h"
#include "console/ending.h"
#include "console/key_wait.h"
#include "console/screen.h"

#define TEXT(literal) text_value{literal, sizeof literal - 1}

const text_value banner_title = TEXT("Tamsin Vell and the Hollow Engine");
const text_value banner_rule = TEXT("---------------------------------");
const text_value banner_blank = TEXT("");
const text_value status_sending = TEXT("Sending data to tvpatch...");
const text_value status_done = TEXT("Done!");
const text_value patcher_command = TEXT("tv1patch tvhe.pat");

#undef TEXT

void launch_sequence() {
    clear_screen(-1);
    write_text(banner_title, terminator_line_end);
    write_text(banner_rule, terminator_line_end);
    write_text(banner_blank, terminator_line_end);
    write_text(status_sending, terminator_none);
    write_text(status_done, terminator_line_end);

    wait_for_key();
    const text_value arguments = command_line_text();
    const text_value command = join_text(patcher_command, arguments);
    run_command(command);

    end_program();
}
