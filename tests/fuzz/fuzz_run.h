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

struct found_state {
    std::array<far_address, 256> vectors{};
    uint8_t break_checking = 0;
    uint16_t cursor_shape = 0;
    uint8_t port61 = 0;
    uint8_t page = 0;
};

struct run_record {
    found_state found;
    std::optional<model::run_result> result;  // unset: the model stopped the run
    std::string stopped;                      // why it did
    std::optional<uint8_t> child_break_checking;  // the last setting the child made
};

// Runs the program on `m` (not yet booted) as `s` says.
run_record run_scenario(const scenario& s, model::machine& m);

#endif
