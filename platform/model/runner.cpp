// Starts the program as DOS does, at its entry, and catches its end.
#include "console/interrupts.h"
#include "platform/model/machine.h"
#include "platform/model/process_end.h"
#include "platform/model/transient_part.h"

namespace model {

bool reload_program_image();

namespace {
machine* current = nullptr;
int runs = 0;
}  // namespace

machine::~machine() {
    if (current == this) current = nullptr;
    give_back_transient_part();
}

machine& current_machine() {
    if (!current) throw fault("a machine primitive was called with no machine running");
    return *current;
}

bool has_current_machine() { return current != nullptr; }

void use_machine(machine& m) {
    if (!m.booted()) m.boot();
    current = &m;
}

run_result run_program(machine& m) {
    use_machine(m);
    if (!reload_program_image() && runs > 0)
        throw fault(
            "a second run in one process needs the program image reloaded (link with "
            "model_with_core)");
    ++runs;
    // The transient part is the child's from EXEC to the end of the run.
    give_back_transient_part();
    struct given_back_at_the_end {
        ~given_back_at_the_end() { give_back_transient_part(); }
    } at_the_end;
    // Through a plain pointer: a start_up that does return must be seen.
    void (*volatile entry)() = &start_up;
    try {
        entry();
    } catch (const program_exit& end) {
        return run_result{end.how, end.status};
    }
    throw fault("start_up returned; a DOS program must end through DOS");
}

}  // namespace model
