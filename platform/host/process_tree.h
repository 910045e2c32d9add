// The processes this one started, and the ones they started in turn.
#ifndef PLATFORM_HOST_PROCESS_TREE_H
#define PLATFORM_HOST_PROCESS_TREE_H

#include <sys/types.h>

#include <vector>

namespace host {

// Every living descendant, parents before their children, as the system
// lists them now (none where it does not list children).
std::vector<pid_t> descendants();

// Sends the signal to every descendant: a shell that forwards no signal
// does not keep the program it runs from hearing it.
void signal_descendants(int number);

}  // namespace host

#endif
