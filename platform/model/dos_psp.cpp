#include "platform/model/dos_psp.h"

#include <string.h>

#include "platform/model/dos_layout.h"
#include "platform/model/memory.h"

namespace model {

void build_psp(physical_memory& mem, uint16_t psp, const psp_fields& fields) {
    program_segment_prefix p{};
    p.int20[0] = 0xCD;
    p.int20[1] = 0x20;
    p.memory_top = fields.memory_top;
    p.dos_far_call[0] = 0x9A;  // call far, the CP/M way into DOS
    memcpy(&p.dos_far_call[1], &layout::dos_far_call, sizeof layout::dos_far_call);
    p.terminate = fields.terminate;
    p.ctrl_break = fields.ctrl_break;
    p.critical_error = fields.critical_error;
    p.parent = fields.parent;
    memcpy(p.handles, fields.handles.data(), sizeof p.handles);
    p.environment = fields.environment;
    p.stack = fields.stack;
    p.handle_count = sizeof p.handles;
    p.handle_table = far_address{uint16_t(offsetof(program_segment_prefix, handles)), psp};
    p.previous = far_address{0xFFFF, 0xFFFF};
    p.dos_call[0] = 0xCD;  // int 21h, retf
    p.dos_call[1] = 0x21;
    p.dos_call[2] = 0xCB;
    mem.write(linear(psp, 0), &p, sizeof p);
}

}  // namespace model
