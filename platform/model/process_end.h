// How the end of the program reaches the runner: DOS throws it when the
// program's process ends, the runner catches it. Not for the core's eyes.
#ifndef PLATFORM_MODEL_PROCESS_END_H
#define PLATFORM_MODEL_PROCESS_END_H

#include <stdint.h>

#include "platform/model/machine.h"

namespace model {

struct program_exit {
    model::ending how;
    uint8_t status;
};

}  // namespace model

#endif
