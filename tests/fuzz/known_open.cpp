#include "tests/fuzz/known_open.h"

#include <algorithm>

#include "tests/fuzz/fuzz_run.h"
#include "tests/fuzz/promises.h"
#include "tests/fuzz/scenario.h"

namespace {

bool has_critical_error_on(const scenario& s, uint8_t function) {
    return std::any_of(s.faults.begin(), s.faults.end(), [function](const dos_fault& f) {
        return f.kind == dos_fault::critical && f.function == function;
    });
}

// An int 24h between the start of the child and its end.
bool critical_error_while_child_ran(const model::machine& m) {
    if (m.execs.empty()) return false;
    const std::string started = "exec " + m.execs.front().path;
    size_t at = 0;
    while (at < m.trace.size() && m.trace[at].text != started) ++at;
    const size_t critical = m.trace.find("int 24", at);
    return critical != model::trace::npos && critical < m.trace.find("child end", at);
}

}  // namespace

std::vector<const char*> known_open_in(const scenario& s) {
    std::vector<const char*> found;
    const bool child_critical = std::any_of(s.child.begin(), s.child.end(), [](const child_action& a) {
        return a.kind == child_action::critical_error;
    });
    if (known_open.critical_error_in_child && child_critical) found.push_back("critical error in the child");
    const bool dos2 = s.config.dos_major == 2 && s.config.dos_minor < 10;
    if (known_open.critical_error_on_dos2_message && dos2 && has_critical_error_on(s, 0x06))
        found.push_back("critical error on the DOS 2.0x message");
    if (known_open.command_of_124 && expected_command(s).size() == 124) found.push_back("command of 124 characters");
    return found;
}

known_open_exemptions known_open_in(const model::machine& m, const run_record& run) {
    known_open_exemptions out;
    out.whole_run = known_open.critical_error_in_child && critical_error_while_child_ran(m);
    if (!run.result || run.result->ending != model::ending::ctrl_c_abort) return out;
    const bool break_switched_off = m.trace.count("dos_set_break_checking 00") > 0;
    out.hand_back = known_open.ctrl_c_at_start_up && !break_switched_off;
    out.screen = known_open.screen_at_ctrl_c_around_child && break_switched_off;
    return out;
}
