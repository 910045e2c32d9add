// DOS 29h: a file name parsed into an unopened FCB by DOS's rules.
#ifndef PLATFORM_MODEL_DOS_PARSE_H
#define PLATFORM_MODEL_DOS_PARSE_H

#include <stdint.h>

#include <functional>

namespace model {

class physical_memory;

// Parses at *source (linear) into the FCB at fcb (linear); advances *source
// past what was parsed; returns AL: 00h, 01h (wildcards) or FFh (bad drive).
uint8_t parse_filename(physical_memory& memory, uint32_t* source, uint32_t fcb, uint8_t options,
                       const std::function<bool(uint8_t drive)>& drive_exists);

}  // namespace model

#endif
