// One run of the program on the model PC as a scenario sets it up, with what
// the program found before it started.
#ifndef TESTS_FUZZ_FUZZ_RUN_H
#define TESTS_FUZZ_FUZZ_RUN_H

#include <stdint.h>

#include <array>
#include <optional>
#include <string>

#include "platform/model/machine.h"
#include "tests/fuzz/scenario.h"
#include "tests/support/as_found_record.h"

struct run_record {
    as_found found;
    std::optional<model::run_result> result;      // unset: the model stopped the run
    std::string stopped;                          // why it did
    std::optional<uint8_t> child_break_checking;  // the last setting the child made
};

// Runs the program on `m` (not yet booted) as `s` says.
run_record run_scenario(const scenario& s, model::machine& m);

#endif
