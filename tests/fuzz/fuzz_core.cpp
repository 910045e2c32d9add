// libFuzzer's entry: one input is one run of the program on the model PC,
// then every promise is checked. A broken one is reported and aborts, so that
// libFuzzer keeps the input.
#include <stdio.h>
#include <stdlib.h>

#include "tests/fuzz/fuzz_run.h"
#include "tests/fuzz/promises.h"
#include "tests/fuzz/scenario.h"

namespace {

void report(const std::vector<std::string>& broken, const model::machine& m) {
    fprintf(stderr, "\n== broken promises ==\n");
    for (const std::string& b : broken) fprintf(stderr, "  %s\n", b.c_str());
    const size_t shown = 60, from = m.trace.size() > shown ? m.trace.size() - shown : 0;
    fprintf(stderr, "== the last %zu of %zu trace entries ==\n", m.trace.size() - from,
            m.trace.size());
    for (size_t i = from; i < m.trace.size(); ++i)
        fprintf(stderr, "  %s\n", m.trace[i].text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input in(data, size);
    const scenario s = decode_scenario(in);
    model::machine m;
    const run_record run = run_scenario(s, m);
    const std::vector<std::string> broken = broken_promises(s, m, run);
    if (broken.empty()) return 0;
    report(broken, m);
    abort();
}
