// Checks on the model's trace shared by the run tests: counting entries,
// finding the last of a kind, and steps that must come in order.
#ifndef TESTS_UNIT_TRACE_CHECKS_H
#define TESTS_UNIT_TRACE_CHECKS_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/model/machine.h"

// The trace entries from `from` on that start with `prefix`.
inline size_t count_from(const model::trace& t, const std::string& prefix, size_t from,
                         size_t to = model::trace::npos) {
    size_t n = 0;
    for (size_t i = from; i < t.size() && i < to; ++i)
        if (t[i].text.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

inline size_t last_index(const model::trace& t, const std::string& prefix) {
    size_t found = model::trace::npos;
    for (size_t i = t.find(prefix); i != model::trace::npos; i = t.find(prefix, i + 1)) found = i;
    return found;
}

inline std::string dump_from(const model::trace& t, size_t from) {
    std::string out;
    for (size_t i = from; i < t.size(); ++i) out += t[i].text + "\n";
    return out;
}

// Each prefix found after the one before it, from entry `from` on; "" when
// all are found, else the first one missing.
inline std::string missing_in_order(const model::trace& t, size_t from,
                                    std::initializer_list<std::string> prefixes) {
    for (const std::string& p : prefixes) {
        const size_t at = t.find(p, from);
        if (at == model::trace::npos) return p;
        from = at + 1;
    }
    return "";
}

struct trace_step {
    const char* what;
    std::string entry;  // trace prefix
};

// Each step's entry after the one before it, from `from` on; the first one
// missing fails the test and ends the search.
inline void expect_steps_in_order(const model::trace& t, size_t from,
                                  const std::vector<trace_step>& steps) {
    size_t at = from;
    for (const trace_step& s : steps) {
        const size_t found = t.find(s.entry, at);
        EXPECT_NE(found, model::trace::npos)
            << s.what << ": no \"" << s.entry << "\" after entry " << at << "\n"
            << t.dump();
        if (found == model::trace::npos) return;
        at = found + 1;
    }
}

#endif
