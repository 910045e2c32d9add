#include "platform/model/trace.h"

#include <stdio.h>

namespace model {

namespace {

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void trace::add(std::string text, bool interrupts_enabled) {
    entries_.push_back(trace_entry{std::move(text), interrupts_enabled});
    if (hooks_.empty()) return;
    // Actions may add entries and hooks of their own: take the due ones out first.
    const std::string& added = entries_.back().text;
    std::vector<std::function<void()>> due;
    for (size_t i = 0; i < hooks_.size();) {
        if (starts_with(added, hooks_[i].prefix) && --hooks_[i].remaining == 0) {
            due.push_back(std::move(hooks_[i].action));
            hooks_.erase(hooks_.begin() + long(i));
        } else {
            ++i;
        }
    }
    for (auto& action : due) action();
}

size_t trace::find(const std::string& prefix, size_t from) const {
    for (size_t i = from; i < entries_.size(); ++i)
        if (starts_with(entries_[i].text, prefix)) return i;
    return npos;
}

size_t trace::count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& e : entries_)
        if (starts_with(e.text, prefix)) ++n;
    return n;
}

std::vector<std::string> trace::matching(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : entries_)
        if (starts_with(e.text, prefix)) out.push_back(e.text);
    return out;
}

bool trace::in_order(std::initializer_list<std::string> prefixes) const {
    size_t from = 0;
    for (const auto& p : prefixes) {
        const size_t at = find(p, from);
        if (at == npos) return false;
        from = at + 1;
    }
    return true;
}

std::string trace::dump() const {
    std::string out;
    for (size_t i = 0; i < entries_.size(); ++i) {
        char number[32];
        snprintf(number, sizeof number, "%5zu ", i);
        out += number;
        out += entries_[i].text;
        if (!entries_[i].interrupts_enabled) out += "  [cli]";
        out += '\n';
    }
    return out;
}

void trace::when(std::string prefix, std::function<void()> action, int nth) {
    hooks_.push_back(hook{std::move(prefix), nth < 1 ? 1 : nth, std::move(action)});
}

std::string hex2(unsigned value) {
    char s[8];
    snprintf(s, sizeof s, "%02X", value & 0xFF);
    return s;
}

std::string hex4(unsigned value) {
    char s[8];
    snprintf(s, sizeof s, "%04X", value & 0xFFFF);
    return s;
}

std::string hex_far(unsigned segment, unsigned offset) {
    return hex4(segment) + ":" + hex4(offset);
}

}  // namespace model
