// DOS 4B00h: EXEC of a child program, and the scripted children of tests.
#ifndef PLATFORM_MODEL_DOS_EXEC_H
#define PLATFORM_MODEL_DOS_EXEC_H

#include <stdint.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/model/devices.h"

namespace model {

class machine;
struct registers;

using child_script = std::function<void(child_context&)>;

// What DOS handed one child (filled when the child starts).
struct exec_record {
    std::string path;                 // as resolved: "C:\COMMAND.COM"
    std::array<uint8_t, 128> tail{};  // child PSP:80h..FFh
    std::array<uint8_t, 16> fcb1{}, fcb2{};
    std::vector<std::string> environment;
    uint16_t psp = 0;
    uint16_t paragraphs = 0;                // the child's block
    std::vector<uint16_t> keyboard_buffer;  // at the child's start
    uint16_t result = 0;                    // what EXEC returned
};

// The default exec device: children are host callables registered by path.
class scripted_exec : public exec_device {
public:
    std::map<std::string, child_script> programs;  // keys as resolved paths
    uint16_t find(machine& m, const std::string& path, const std::string& given_path) override;
    uint16_t run(child_context& child) override;
};

// "\COMMAND.COM" on drive C: is "C:\COMMAND.COM"; upper case, drive and root added.
std::string resolve_dos_path(const std::string& path, char current_drive);

class dos_exec {
public:
    explicit dos_exec(machine& m) : m_(m) {}
    void exec(registers& r);  // 4B00h
    // Set by child_context::exit.
    struct child_exit {
        uint8_t code;
    };

private:
    machine& m_;
};

}  // namespace model

#endif
