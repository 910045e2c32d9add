// Faults of the core that are known and being mended elsewhere. While one is
// set here, the fuzzer leaves out the inputs that meet it (or, for an ending,
// the checks it breaks), so that its run stays green; each has its rows,
// disabled, in tests/unit/fuzz_findings_test.cpp. Set it to false when the
// fix has landed, and enable the rows.
#ifndef TESTS_FUZZ_KNOWN_OPEN_H
#define TESTS_FUZZ_KNOWN_OPEN_H

#include <vector>

struct known_open_features {
    // The launcher's int 24h handler stays on while the child runs: a
    // critical error in the child (its own, or one DOS raises on its calls)
    // runs the launcher's shut-down inside the child, and the launcher ends twice.
    bool critical_error_in_child = false;
    // DOS 2.00-2.09: a critical error while "Requires DOS 2.10 or later" is
    // written is answered by DOS, whose Abort leaves int 00h on the program.
    bool critical_error_on_dos2_message = false;
    // A command of 124 characters gives the child a tail count of 127 and no
    // room for its CR.
    bool command_of_124 = false;
    // With BREAK ON, DOS's ^C at start-up, before the program has switched
    // the setting off, ends it with int 00h still on its own handler.
    bool ctrl_c_at_start_up = false;
    // Found by the fuzzer: with BREAK ON, DOS's ^C between giving the screen
    // to the child and taking it back ends the program with the cursor shape
    // and display page as the child had them, not as found.
    bool screen_at_ctrl_c_around_child = false;
};

constexpr known_open_features known_open{};

struct scenario;
struct run_record;
namespace model {
class machine;
}

// The names of the listed faults that an input would run into.
std::vector<const char*> known_open_in(const scenario& s);

// What the checks of a run leave out for the listed faults it ran into.
struct known_open_exemptions {
    bool whole_run = false;
    bool hand_back = false;
    bool screen = false;  // the cursor shape and the display page
};
known_open_exemptions known_open_in(const model::machine& m, const run_record& run);

#endif
