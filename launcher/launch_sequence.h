// The launcher's own logic: banner, key wait, the patching tool, the end.
#ifndef LAUNCHER_LAUNCH_SEQUENCE_H
#define LAUNCHER_LAUNCH_SEQUENCE_H

#include "console/text.h"

extern const text_value banner_title;
extern const text_value banner_rule;
extern const text_value banner_blank;
extern const text_value status_sending;
extern const text_value status_done;
extern const text_value patcher_command;

// Runs once and ends the program.
[[noreturn]] void launch_sequence();

#endif
