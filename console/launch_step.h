// Which launch step is running: the fatal report names the place just behind
// the launcher's call of the service that raised the error.
#ifndef CONSOLE_LAUNCH_STEP_H
#define CONSOLE_LAUNCH_STEP_H

#include "platform/layouts.h"

struct launch_step_record {
    far_address location;      // behind the launcher's call of the current step
    volatile bool in_service;  // a console service is running (for the overflow trap)
};
extern launch_step_record current_step;

// Opened at the entry of every service the launcher calls, with that
// service's own return address. Services that do so must not be inlined.
class launch_step {
public:
    explicit launch_step(const void* return_address);
    ~launch_step();
    launch_step(const launch_step&) = delete;
    launch_step& operator=(const launch_step&) = delete;
};

#define LAUNCH_SERVICE __attribute__((noinline))

#endif
