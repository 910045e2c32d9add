// The program segment prefix as the model's DOS builds it, for the program
// it loads, for the command interpreter above it and for every EXEC.
#ifndef PLATFORM_MODEL_DOS_PSP_H
#define PLATFORM_MODEL_DOS_PSP_H

#include <stdint.h>

#include <array>

#include "platform/layouts.h"

namespace model {

class physical_memory;

// What differs from one PSP to the next; the rest is what DOS puts in every one.
struct psp_fields {
    uint16_t memory_top;
    far_address terminate;
    far_address ctrl_break;
    far_address critical_error;
    uint16_t parent;
    std::array<uint8_t, 20> handles;
    uint16_t environment;
    far_address stack;  // SS:SP at the process's last DOS call, 0000:0000 before any
};

// The 256 bytes at `psp`, with the FCBs and the command tail all zero for
// the caller to fill.
void build_psp(physical_memory& mem, uint16_t psp, const psp_fields& fields);

}  // namespace model

#endif
