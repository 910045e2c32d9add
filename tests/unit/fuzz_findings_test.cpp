// What the fuzzer found: each input that broke one of the program's promises,
// set up as the fuzzer sets it up and held to the same promises.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_run.h"
#include "tests/fuzz/promises.h"
#include "tests/fuzz/scenario.h"
#include "tests/unit/case_names.h"

namespace {

const model::critical_error drive_not_ready{0x38, 0x02, 0x0000, 0x15};

void break_on(scenario& s) { s.config.break_checking = 1; }

void keys_at(scenario& s, const char* prefix, int nth, model::key_sequence keys) {
    s.keys.push_back(typed_keys{prefix, nth, std::move(keys)});
}

struct finding {
    const char* name;
    std::function<void(scenario&)> set_up;
};

void PrintTo(const finding& f, std::ostream* os) { *os << f.name; }

const finding findings[] = {
    // A critical error in the child must not run the launcher's shut-down
    // inside the child.
    {"critical_error_in_the_child",
     [](scenario& s) {
         child_action a{};
         a.kind = child_action::critical_error;
         a.error = drive_not_ready;
         s.child.push_back(a);
     }},
    // On DOS 2.00-2.09 DOS's own handler answers a critical error while
    // "Requires DOS 2.10 or later" is written; its Abort must leave nothing ours.
    {"critical_error_on_the_DOS_2_0x_message",
     [](scenario& s) {
         s.config.dos_major = 2;
         s.config.dos_minor = 5;
         s.faults.push_back(dos_fault{dos_fault::critical, 0x06, 1, 0, drive_not_ready});
     }},
    // 107 characters of arguments make a command of 124, which would leave
    // the tail's CR no room: refused.
    {"command_of_124_characters",
     [](scenario& s) { s.config.set_arguments(" " + std::string(107, 'a')); }},
    // With BREAK ON, DOS's ^C at start-up must not end the program with int
    // 00h (and 04h) on its own handlers.
    {"ctrl_c_at_start_up_with_break_on",
     [](scenario& s) {
         break_on(s);
         keys_at(s, "dos_set_vector", 1, model::key::ctrl_c());
     }},
    {"ctrl_break_after_the_vectors_are_taken_with_break_on",
     [](scenario& s) {
         break_on(s);
         keys_at(s, "dos_set_vector", 4, model::key::ctrl_break());
     }},
    // With BREAK ON, DOS's ^C between handing the screen to the child and
    // taking it back must leave the cursor shape and the display page as found.
    {"ctrl_c_ending_the_wait_with_break_on_leaves_the_childs_cursor_shape",
     [](scenario& s) {
         break_on(s);
         s.config.adapter = model::adapter::mda;
         s.config.video_mode = 7;
         keys_at(s, "", 0, model::key::ctrl_c());
     }},
    {"ctrl_break_as_the_child_ends_with_break_on_leaves_the_childs_page",
     [](scenario& s) {
         break_on(s);
         s.config.page = 1;
         child_action a{};
         a.kind = child_action::set_mode;
         a.a = 3;
         s.child.push_back(a);
         keys_at(s, "child end", 1, model::key::ctrl_break());
     }},
};

class FuzzFinding : public ::testing::TestWithParam<finding> {};

TEST_P(FuzzFinding, KeepsEveryPromise) {
    scenario s;
    GetParam().set_up(s);
    model::machine m;
    const run_record run = run_scenario(s, m);
    const std::vector<std::string> broken = broken_promises(s, m, run);
    std::string all;
    for (const std::string& b : broken) all += "\n  " + b;
    EXPECT_TRUE(broken.empty()) << all << "\n" << m.trace.dump();
}

INSTANTIATE_TEST_SUITE_P(Found, FuzzFinding, ::testing::ValuesIn(findings), case_name<finding>);

}  // namespace
