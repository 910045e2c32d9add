#include "platform/model/memory.h"

namespace model {

std::vector<uint8_t> physical_memory::read(uint32_t address, size_t count) const {
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = byte(uint32_t(address + i));
    return out;
}

void physical_memory::write(uint32_t address, const void* bytes, size_t count) {
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) set_byte(uint32_t(address + i), from[i]);
}

void physical_memory::fill(uint32_t address, uint8_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) set_byte(uint32_t(address + i), value);
}

std::string physical_memory::string_at(uint32_t address, size_t limit) const {
    std::string out;
    for (size_t i = 0; i < limit; ++i) {
        const uint8_t c = byte(uint32_t(address + i));
        if (c == 0) break;
        out.push_back(char(c));
    }
    return out;
}

}  // namespace model
