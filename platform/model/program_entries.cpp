// The program's interrupt entry stubs, as the DOS build's assembly does them:
// enter, call the core's decision, and chain or abandon as it says.
#include "console/interrupts.h"
#include "platform/model/dos_layout.h"
#include "platform/model/machine.h"

namespace model {

void install_program_entries(machine& m) {
    m.registry.install(m.keyboard_entry(), "program keyboard entry", [](machine& mm, registers& r) {
        if (keyboard_interrupt_handler())
            mm.call_as_interrupt(mm.keyboard_chain, r, "the keyboard entry's chain");
    });
    m.registry.install(m.divide_entry(), "program divide entry",
                       [](machine&, registers&) { divide_error_raised(); });
    m.registry.install(m.overflow_entry(), "program overflow entry",
                       [](machine&, registers&) { overflow_raised(); });
    // DOS's Ctrl-C call: an iret, and DOS goes on with the call it was in.
    m.registry.install(m.ctrl_c_entry(), "program Ctrl-C entry", [](machine&, registers&) {});
    // DOS's registers on entry to int 24h; the failing DOS call is abandoned
    // by never coming back to it. An error in another process's call (a
    // child's) goes on to the handler found at start, registers untouched.
    m.registry.install(m.critical_entry(), "program critical-error entry",
                       [](machine& mm, registers& r) {
                           if (mm.dos.current_psp != mm.program_segment())
                               return mm.call_as_interrupt(mm.critical_chain, r,
                                                           "the critical-error entry's chain");
                           critical_error_report report;
                           report.ah = r.ah();
                           report.code = uint8_t(r.di);
                           report.device_attribute = mm.memory.word(r.bp, uint16_t(r.si + 4));
                           critical_error_raised(report);
                       });
}

}  // namespace model
