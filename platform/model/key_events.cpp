#include "platform/model/key_events.h"

#include <stdexcept>

namespace model {
namespace key {

key_sequence press(uint8_t scan) { return {scan}; }
key_sequence release(uint8_t scan) { return {uint8_t(scan | scan::release)}; }
key_sequence tap(uint8_t scan) { return {scan, uint8_t(scan | scan::release)}; }

key_sequence repeat(uint8_t scan, int times) { return key_sequence(size_t(times), scan); }

key_sequence extended(uint8_t scan) {
    return {scan::extended_prefix, scan, scan::extended_prefix, uint8_t(scan | scan::release)};
}

namespace {
key_sequence around(uint8_t modifier, key_sequence keys) {
    keys.insert(keys.begin(), modifier);
    keys.push_back(uint8_t(modifier | scan::release));
    return keys;
}
}  // namespace

key_sequence with_ctrl(key_sequence keys) { return around(scan::ctrl, std::move(keys)); }
key_sequence with_alt(key_sequence keys) { return around(scan::alt, std::move(keys)); }
key_sequence with_shift(key_sequence keys) { return around(scan::left_shift, std::move(keys)); }
key_sequence ctrl_c() { return with_ctrl(tap(scan::c)); }
key_sequence ctrl_break() { return with_ctrl(tap(scan::scroll_lock)); }
key_sequence ctrl_num_lock() { return with_ctrl(tap(scan::num_lock)); }
key_sequence ctrl_alt_break() { return with_ctrl(with_alt(tap(scan::scroll_lock))); }
key_sequence pause() { return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}; }
key_sequence break_key() { return {0xE0, 0x46, 0xE0, 0xC6}; }

namespace {

// US layout: the key of each printable character, and whether Shift is needed.
struct key_of {
    uint8_t scan;
    bool shift;
};

bool find_key(char c, key_of* out) {
    static const char* const rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                       "\\zxcvbnm,./"};
    static const char* const shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                          "|ZXCVBNM<>?"};
    static const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
    if (c == ' ') {
        *out = {scan::space, false};
        return true;
    }
    if (c == '\r' || c == '\n') {
        *out = {scan::enter, false};
        return true;
    }
    if (c == '\t') {
        *out = {scan::tab, false};
        return true;
    }
    for (int row = 0; row < 4; ++row) {
        for (int i = 0; rows[row][i]; ++i) {
            if (rows[row][i] == c) {
                *out = {uint8_t(first[row] + i), false};
                return true;
            }
            if (shifted[row][i] == c) {
                *out = {uint8_t(first[row] + i), true};
                return true;
            }
        }
    }
    return false;
}

}  // namespace

key_sequence text(const std::string& characters) {
    key_sequence out;
    for (char c : characters) {
        key_of k{};
        if (!find_key(c, &k)) throw std::invalid_argument(std::string("no key types '") + c + "'");
        const key_sequence one = k.shift ? with_shift(tap(k.scan)) : tap(k.scan);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

key_sequence join(std::vector<key_sequence> parts) {
    key_sequence out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace key
}  // namespace model
