// Every machine primitive the program calls, in order, as one line of text:
// the pc.h name and its arguments in hex ("dos_resize_block 0A21 FFFF",
// "dos_set_vector 09 0A21:0200 IF=0"), plus a few events of the machine
// itself ("irq1 1E", "int 1B", "bios pause", "int 24 ...", "exec C:\COMMAND.COM",
// "child end ..."). Tests look entries up by prefix.
#ifndef PLATFORM_MODEL_TRACE_H
#define PLATFORM_MODEL_TRACE_H

#include <stddef.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace model {

struct trace_entry {
    std::string text;
    bool interrupts_enabled;  // IF when the call was made
};

class trace {
public:
    static constexpr size_t npos = size_t(-1);

    void add(std::string text, bool interrupts_enabled);

    size_t size() const { return entries_.size(); }
    const trace_entry& operator[](size_t i) const { return entries_[i]; }
    const std::vector<trace_entry>& entries() const { return entries_; }

    // Index of the first entry at or after `from` that starts with `prefix`.
    size_t find(const std::string& prefix, size_t from = 0) const;
    size_t count(const std::string& prefix) const;
    std::vector<std::string> matching(const std::string& prefix) const;
    // Each prefix found after the one before it.
    bool in_order(std::initializer_list<std::string> prefixes) const;
    // The whole trace, one entry a line (for failure messages).
    std::string dump() const;

    // Runs `action` right after the nth entry (from now) starting with `prefix`
    // is added, before the primitive takes effect.
    void when(std::string prefix, std::function<void()> action, int nth = 1);

private:
    struct hook {
        std::string prefix;
        int remaining;
        std::function<void()> action;
    };
    std::vector<trace_entry> entries_;
    std::vector<hook> hooks_;
};

// Hex of fixed width, upper case.
std::string hex2(unsigned value);
std::string hex4(unsigned value);
std::string hex_far(unsigned segment, unsigned offset);

}  // namespace model

#endif
