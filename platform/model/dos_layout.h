// Where the model's BIOS, DOS and the parent command interpreter have their
// code and data: fake far addresses the registry knows, fixed for every run.
#ifndef PLATFORM_MODEL_DOS_LAYOUT_H
#define PLATFORM_MODEL_DOS_LAYOUT_H

#include <stdint.h>

#include "platform/layouts.h"

namespace model {
namespace layout {

// ROM BIOS entry points, where an IBM BIOS has them.
constexpr far_address bios_keyboard_handler{0xE987, 0xF000};
constexpr far_address bios_keyboard_services{0xE82E, 0xF000};
constexpr far_address bios_video{0xF065, 0xF000};
constexpr far_address bios_timer{0xFEA5, 0xF000};
constexpr far_address bios_iret{0xFF53, 0xF000};
constexpr far_address bios_print_screen{0xFF54, 0xF000};

// DOS: its console driver's break handler and fast output in IO.SYS, the
// kernel's entries, a device header for critical errors.
constexpr far_address io_break{0x0100, 0x0070};
constexpr far_address io_fast_console{0x0110, 0x0070};
constexpr uint16_t kernel_segment = 0x0118;
constexpr far_address dos_int20{0x0010, kernel_segment};
constexpr far_address dos_int21{0x0020, kernel_segment};
constexpr far_address dos_divide{0x0030, kernel_segment};
constexpr far_address dos_iret{0x0040, kernel_segment};
constexpr far_address dos_network{0x0050, kernel_segment};
constexpr far_address dos_far_call{0x0060, kernel_segment};
constexpr far_address dos_device_header{0x0300, kernel_segment};
// 52h's answer; the first MCB's segment is the word in front of it.
constexpr far_address dos_list_of_lists{0x0400, kernel_segment};

// The arena: DOS's own block, the resident command interpreter (the parent)
// and its environment, then the program's environment and block.
constexpr uint16_t first_mcb = 0x0200;
constexpr uint16_t dos_block_size = 0x00FF;
constexpr uint16_t parent_psp = 0x0301;
constexpr uint16_t parent_size = 0x00BF;
constexpr uint16_t parent_environment_size = 0x000F;
// The parent's handlers that the program's PSP names for 22h-24h.
constexpr far_address parent_return{0x0150, parent_psp};
constexpr far_address parent_ctrl_c{0x0160, parent_psp};
constexpr far_address parent_critical{0x0170, parent_psp};

// In the program's segment: its interrupt entries, the byte DOS writes from,
// and the place of the data it hands to DOS and the BIOS.
constexpr uint16_t program_keyboard_entry = 0x0200;
constexpr uint16_t program_divide_entry = 0x0210;
constexpr uint16_t program_overflow_entry = 0x0220;
constexpr uint16_t program_critical_entry = 0x0230;
constexpr uint16_t program_ctrl_c_entry = 0x0238;
constexpr uint16_t program_write_buffer = 0x0240;
constexpr uint16_t program_data_area = 0x0250;

}  // namespace layout
}  // namespace model

#endif
