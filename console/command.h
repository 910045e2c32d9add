// Running one command line through the DOS command interpreter.
#ifndef CONSOLE_COMMAND_H
#define CONSOLE_COMMAND_H

#include <stdint.h>

#include "console/text.h"
#include "platform/layouts.h"

// "/C " and 123 characters make a count of 126: the carriage return behind
// them still fits in the 127 bytes of the child's command tail. A count of
// 127 leaves it no room, and interpreters then cut the command or hang.
constexpr uint16_t longest_command = 123;

// Starts the interpreter with "/C " and the command, and waits for it.
// Raises 5 for a command that is too long or a refused start, 7 when DOS
// has too little memory for the interpreter.
void run_command(text_value command);

// The parts, in the order run_command uses them.
void build_command_tail(text_value command);
far_address find_command_interpreter();
void release_for_child();
uint16_t start_child(far_address interpreter, bool empty_command);
void reclaim_after_child();

#endif
