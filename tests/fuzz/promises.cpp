#include "tests/fuzz/promises.h"

#include "tests/support/run_output.h"

namespace {

// Longer commands leave the child's tail count at 127 or more, without room
// for its CR.
constexpr size_t longest_command = 123;
constexpr uint8_t illegal_function_call = 5;

std::string far_text(far_address a) { return model::hex_far(a.segment, a.offset); }

// Abort in DOS's critical-error handler, ^C through its int 23h, its divide handler.
bool ended_by_dos(const model::run_result& r) {
    return r.ending != model::ending::exit && r.ending != model::ending::dos1_return;
}

// Once through DOS for its own endings; when DOS ends it, at most at the
// program's own 4Ch (DOS looks for ^C before it).
void check_ended_once(const model::machine& m, const run_record& run,
                      std::vector<std::string>& broken) {
    const size_t ends = m.trace.count("dos_terminate") + m.trace.count("dos_return_dos1");
    if (ended_by_dos(*run.result) ? ends > 1 : ends != 1)
        broken.push_back("the program ended " + std::to_string(ends) + " times through DOS");
}

void check_tails(const model::machine& m, std::vector<std::string>& broken) {
    for (const model::exec_record& e : m.execs) {
        const uint8_t count = e.tail[0];
        if (count > 126 || e.tail[size_t(count) + 1] != '\r')
            broken.push_back("the child's tail has count " + std::to_string(count) +
                             " and no CR inside its 127 bytes");
    }
}

void check_command(const scenario& s, const model::machine& m, const run_record& run,
                   std::vector<std::string>& broken) {
    const std::string command = expected_command(s);
    const bool orderly = run.result->ending == model::ending::exit && run.result->status == 0;
    if (command.size() > longest_command) {
        if (!m.execs.empty())
            broken.push_back("a command of " + std::to_string(command.size()) +
                             " characters was run");
        if (orderly) broken.push_back("a command too long ended in order, without a report");
        if (run.result->status == illegal_function_call && m.dos.critical_errors.empty() &&
            direct_output(m).find("Illegal function call") == std::string::npos)
            broken.push_back("status 5 without the \"Illegal function call\" report");
        return;
    }
    for (const model::exec_record& e : m.execs) {
        const std::string tail(e.tail.begin() + 1,
                               e.tail.begin() + 1 + std::min<size_t>(e.tail[0], 127));
        if (tail != "/C " + command)
            broken.push_back("the child got \"" + tail + "\" for \"" + command + "\"");
    }
    if (orderly && m.execs.empty()) broken.push_back("an orderly end without the command run");
}

void check_handed_back(const run_record& run, const model::machine& m,
                       std::vector<std::string>& broken) {
    const as_found& found = run.found;
    // When DOS ends the program itself, it puts 22h-24h back from the PSP.
    const bool by_dos = ended_by_dos(*run.result);
    for (int n = 0; n < 256; ++n) {
        if (n == 0x22) continue;  // DOS's own: every EXEC points it into the parent
        if (by_dos && n == 0x24) continue;
        // Ours through the exit call: what counts is the one DOS's end puts back.
        const far_address left = n == 0x23 ? m.vector(0x23) : m.vectors_at_exit[size_t(n)],
                          was = found.vectors[size_t(n)];
        if (linear_address(left) != linear_address(was))
            broken.push_back("vector " + model::hex2(unsigned(n)) + "h left at " + far_text(left) +
                             ", found at " + far_text(was));
    }
    const uint8_t breaks = m.dos.break_checking;
    if (breaks != found.break_checking &&
        (!run.child_break_checking || breaks != *run.child_break_checking))
        broken.push_back("Ctrl-Break checking left " + std::to_string(breaks));
    // DOS's ^C at the hand-over ends the program with the cursor as the child
    // was to get it: as found, or visible in the normal shape if found hidden.
    const bool shown_for_child = by_dos && (found.cursor_shape & 0x2000) &&
                                 (m.cursor_shape() == 0x0707 || m.cursor_shape() == 0x0C0C);
    if (m.cursor_shape() != found.cursor_shape && !shown_for_child)
        broken.push_back("cursor shape left " + model::hex4(m.cursor_shape()) + ", found " +
                         model::hex4(found.cursor_shape));
    if ((m.port61 & 0xFC) != (found.port61 & 0xFC))
        broken.push_back("port 61h left " + model::hex2(m.port61));
    const std::vector<uint8_t>& timer = m.timer_writes;
    if (!timer.empty() &&
        (timer.size() < 2 || timer[timer.size() - 1] != 0 || timer[timer.size() - 2] != 0))
        broken.push_back("the timer left at another rate than the BIOS's");
    if (m.video.active_page() != found.page)
        broken.push_back("display page " + std::to_string(m.video.active_page()) + " left active");
}

}  // namespace

std::string expected_command(const scenario& s) {
    return "tv1patch tvhe.pat" + expected_arguments(s.config.tail);
}

std::vector<std::string> broken_promises(const scenario& s, const model::machine& m,
                                         const run_record& run) {
    std::vector<std::string> broken;
    if (!run.result) {
        broken.push_back("the model stopped the run: " + run.stopped);
        return broken;
    }
    check_ended_once(m, run, broken);
    check_tails(m, broken);
    check_command(s, m, run, broken);
    check_handed_back(run, m, broken);
    return broken;
}
