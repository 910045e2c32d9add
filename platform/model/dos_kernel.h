// DOS itself: the int 21h dispatcher, int 20h, the Ctrl-C check, critical
// errors through int 24h, and the faults a test injects into DOS calls.
#ifndef PLATFORM_MODEL_DOS_KERNEL_H
#define PLATFORM_MODEL_DOS_KERNEL_H

#include <stdint.h>

#include <map>
#include <vector>

namespace model {

class machine;
struct registers;

struct critical_error {
    // Bit 7 clear: a disk error; bit 0 write, bits 1-2 area (3: data), bits
    // 3-5 fail, retry, ignore allowed. 3Fh: writing data, all answers allowed.
    uint8_t ah = 0x3F;
    uint8_t code = 0x02;                 // low byte of DI: 02h drive not ready
    uint16_t device_attribute = 0x0000;  // of the failing device (bit 15: character device)
    uint16_t extended_error = 0x15;      // what 59h reports afterwards (DOS 3+)
};

class dos_kernel {
public:
    explicit dos_kernel(machine& m) : m_(m) {}

    uint8_t break_checking = 0;
    uint16_t current_psp = 0;
    uint8_t current_drive = 2;  // 0 = A:
    uint16_t extended_error = 0;
    bool break_seen = false;  // Ctrl-Break reached DOS through int 1Bh
    int disk_resets = 0;
    uint16_t last_child_exit = 0;                 // what 4Dh reports
    bool keep_on_exit = false;                    // the ending process stays resident
    bool caller_interrupts_enabled = true;        // IF of the program that called int 21h
    std::vector<critical_error> critical_errors;  // raised through int 24h, in order

    // Faults, counted per function (AH) from the start of the run: the nth
    // call of that function ...
    void inject_error(uint8_t function, int nth, uint16_t error);  // fails with `error`
    void inject_critical_error(uint8_t function, int nth, critical_error error);
    void damage_arena(uint8_t function, int nth);  // finds the MCB chain broken
    int calls(uint8_t function) const;

    void interrupt21(registers& r);
    void interrupt20(registers& r);
    // The end of the current process (4Ch, int 20h, abort): frees its memory,
    // restores 22h-24h from its PSP, then returns to the parent.
    [[noreturn]] void terminate(uint8_t status, int how);

private:
    // A child that used its memory leaves none of it as it was.
    void fill_child_memory(uint16_t psp, uint8_t value);
    struct injection {
        int nth;
        int kind;  // 0 error, 1 critical, 2 damage
        uint16_t error;
        critical_error critical;
    };
    bool ctrl_c_check(uint8_t function);
    // Raises int 24h; returns true when the call must fail (abandoned calls never return).
    bool raise_critical(const critical_error& e, registers& r);
    void dispatch(registers& r);
    machine& m_;
    std::map<uint8_t, int> calls_;
    std::map<uint8_t, std::vector<injection>> injections_;
};

}  // namespace model

#endif
