#include "launcher/launch_sequence.h"

#include "console/command.h"
#include "console/ending.h"
#include "console/key_wait.h"
#include "console/screen.h"
#include "console/text.h"
#include "console/transient.h"

// The characters are read only before the child: they live in the
// transient part.
#define TEXT(name, literal)                                   \
    TRANSIENT_CONST const char name##_characters[] = literal; \
    const text_value name { name##_characters, sizeof name##_characters - 1 }

TEXT(banner_title, "Tamsin Vell and the Hollow Engine");
TEXT(banner_rule, "---------------------------------");
TEXT(banner_blank, "");
TEXT(status_sending, "Sending data to tvpatch...");
TEXT(status_done, "Done!");
TEXT(patcher_command, "tv1patch tvhe.pat");

#undef TEXT

namespace {

// The steps before the child are transient: while the patching tool runs,
// their memory is the tool's. What follows run_command is returned into
// when the tool has ended, so launch_sequence itself stays resident.
TRANSIENT void show_banner() {
    clear_screen(-1);
    write_text(banner_title, terminator_line_end);
    write_text(banner_rule, terminator_line_end);
    write_text(banner_blank, terminator_line_end);
    write_text(status_sending, terminator_none);
    write_text(status_done, terminator_line_end);
}

TRANSIENT text_value tool_command() {
    const text_value arguments = command_line_text();
    return join_text(patcher_command, arguments);
}

}  // namespace

void launch_sequence() {
    show_banner();
    wait_for_key();
    run_command(tool_command());
    end_program();
}
