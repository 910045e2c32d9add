// Every run starts from the program image as it was loaded, as when DOS loads
// a .COM afresh: the core's data as the executable holds it, its .bss zero.
// The linker script core_image.ld gathers the core's data between these symbols.
#include <string.h>

#include <vector>

extern "C" {
extern char __core_data_start[] __attribute__((weak));
extern char __core_data_end[] __attribute__((weak));
extern char __core_bss_start[] __attribute__((weak));
extern char __core_bss_end[] __attribute__((weak));
}

namespace model {

namespace {

// Taken before main, before any test can have called into the core.
const std::vector<char> loaded_data = [] {
    if (!__core_data_start) return std::vector<char>();
    return std::vector<char>(__core_data_start, __core_data_end);
}();

}  // namespace

bool reload_program_image() {
    if (!__core_data_start || !__core_bss_start) return false;
    memcpy(__core_data_start, loaded_data.data(), loaded_data.size());
    memset(__core_bss_start, 0, size_t(__core_bss_end - __core_bss_start));
    return true;
}

}  // namespace model
