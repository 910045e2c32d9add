// The fuzzer's input, read front to back as a string of choices. Past its end
// every choice reads as zero, so a short input is a plain run.
#ifndef TESTS_FUZZ_FUZZ_INPUT_H
#define TESTS_FUZZ_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

class fuzz_input {
public:
    fuzz_input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t word() { return uint16_t(byte() | byte() << 8); }
    bool flag() { return byte() & 1; }
    // One of `count` choices.
    unsigned below(unsigned count) { return count <= 256 ? byte() % count : word() % count; }
    template <typename T, size_t N>
    const T& one_of(const T (&choices)[N]) {
        return choices[below(N)];
    }
    // A length byte, then that many bytes (at most `longest`).
    std::string text(size_t longest) {
        const size_t length = byte() % (longest + 1);
        std::string s;
        for (size_t i = 0; i < length; ++i) s.push_back(char(byte()));
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

#endif
