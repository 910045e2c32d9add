// Environment blocks and program names as DOS writes them, for the program
// DOS loads and for the children it EXECs.
#ifndef PLATFORM_MODEL_DOS_ENVIRONMENT_H
#define PLATFORM_MODEL_DOS_ENVIRONMENT_H

#include <stdint.h>

#include <string>
#include <vector>

namespace model {

// The strings, each ended by a NUL, then the empty one (an empty block is two
// NULs); with a program path (DOS 3+) a count of 1 and the path behind them.
std::vector<uint8_t> environment_bytes(const std::vector<std::string>& strings,
                                       const std::string* program_path);

// The name DOS 4+ writes into a program's MCB: the file name without its
// extension, at most 8 characters.
std::string mcb_program_name(const std::string& path);

}  // namespace model

#endif
