// The terminal's input queue, watched without taking from it.
#ifndef PLATFORM_HOST_INPUT_QUEUE_H
#define PLATFORM_HOST_INPUT_QUEUE_H

#include <string>

namespace host {

// Bytes waiting to be read (FIONREAD); 0 without a terminal.
int queued_input_bytes();

enum class input_wait_result { more_bytes, terminal_gone };
// Blocks until more than `count` bytes are queued. An empty queue is waited
// on in poll(); a queue that already holds bytes is looked at a few times a
// second, asleep in between.
input_wait_result wait_for_more_input_than(int count);

// Whether bytes taken from the input queue can be put back (TIOCSTI): not
// where the system has switched that off for processes without
// CAP_SYS_ADMIN.
bool can_put_back_input();
// Takes what is queued now, without waiting.
std::string take_queued_input();
// Puts bytes back at the end of the input queue, as if typed again, where
// the system lets us; lost otherwise.
void put_back_input(const std::string& bytes);

}  // namespace host

#endif
