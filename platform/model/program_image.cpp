// Every run starts from the program image as it was loaded, as when DOS loads
// a .COM afresh: the core's data as the executable holds it, its .bss zero.
// The linker script core_image.ld gathers the core's data between these symbols.
#include <stddef.h>

#include <vector>

extern "C" {
extern char __core_data_start[] __attribute__((weak));
extern char __core_data_end[] __attribute__((weak));
extern char __core_bss_start[] __attribute__((weak));
extern char __core_bss_end[] __attribute__((weak));
}

namespace model {

namespace {

// The image is one range of many objects, and under AddressSanitizer the
// gaps between them are poisoned: copied byte by byte, unchecked, and never
// through memcpy or memset, which it would check.
__attribute__((no_sanitize("address"))) void copy_image(char* to, const char* from, size_t size) {
    volatile char* out = to;
    const volatile char* in = from;
    for (size_t i = 0; i < size; ++i) out[i] = from ? in[i] : char(0);
}

// Taken before main, before any test can have called into the core.
const std::vector<char> loaded_data = [] {
    if (!__core_data_start) return std::vector<char>();
    std::vector<char> data(size_t(__core_data_end - __core_data_start));
    copy_image(data.data(), __core_data_start, data.size());
    return data;
}();

}  // namespace

bool reload_program_image() {
    if (!__core_data_start || !__core_bss_start) return false;
    copy_image(__core_data_start, loaded_data.data(), loaded_data.size());
    copy_image(__core_bss_start, nullptr, size_t(__core_bss_end - __core_bss_start));
    return true;
}

}  // namespace model
