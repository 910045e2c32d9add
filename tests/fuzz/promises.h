// The promises the program keeps on every run, whatever it met: checked
// against what a run left on the model PC.
#ifndef TESTS_FUZZ_PROMISES_H
#define TESTS_FUZZ_PROMISES_H

#include <string>
#include <vector>

#include "platform/model/machine.h"
#include "tests/fuzz/fuzz_run.h"
#include "tests/fuzz/scenario.h"

// The command the launcher has run for it: the fixed part, then the argument text.
std::string expected_command(const scenario& s);

// Each promise the run broke, in words; empty when it kept them all.
std::vector<std::string> broken_promises(const scenario& s, const model::machine& m,
                                         const run_record& run);

#endif
