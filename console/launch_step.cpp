#include "console/launch_step.h"

#include "platform/pc.h"

launch_step_record current_step;

launch_step::launch_step(const void* return_address) {
    current_step.location = code_location(return_address);
    current_step.in_service = true;
}

launch_step::~launch_step() { current_step.in_service = false; }
