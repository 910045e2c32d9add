// What one fuzz input chooses: the machine the program finds, the faults DOS
// injects, the keys the user types and when, and what the child does.
#ifndef TESTS_FUZZ_SCENARIO_H
#define TESTS_FUZZ_SCENARIO_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/model/machine.h"
#include "tests/fuzz/fuzz_input.h"

struct dos_fault {
    enum kind_t { error, critical, damage } kind;
    uint8_t function;
    int nth;
    uint16_t error_code;
    model::critical_error critical_error;
};

// Empty prefix: the keys come at the next wait for input.
struct typed_keys {
    std::string trace_prefix;
    int nth;
    model::key_sequence keys;
};

struct child_action {
    enum kind_t {
        move_cursor,
        set_mode,
        set_break,
        set_equipment,
        keep_memory,
        read_key,
        critical_error,
        print,
        teletype,
        exit
    } kind;
    uint8_t a, b, c;
    uint16_t paragraphs;
    model::critical_error error;
    std::string text;
};

struct scenario {
    model::machine_config config;
    // The environment's last terminator and what follows, up to the end of
    // its block, overwritten with this byte (0: left alone).
    uint8_t environment_fill = 0;
    uint16_t exec_error = 0;  // what finding the interpreter answers
    std::vector<dos_fault> faults;
    std::vector<typed_keys> keys;
    uint8_t fallback_scan = model::scan::enter;  // for any wait the input left without keys
    std::vector<child_action> child;
};

scenario decode_scenario(fuzz_input& in);

// The argument text as the program must take it from the tail: leading blanks
// skipped, up to CR, NUL or the PSP's end, a-z in capitals.
std::string expected_arguments(const std::array<uint8_t, 128>& tail);

#endif
