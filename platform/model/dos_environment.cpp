#include "platform/model/dos_environment.h"

namespace model {

std::vector<uint8_t> environment_bytes(const std::vector<std::string>& strings,
                                       const std::string* program_path) {
    std::vector<uint8_t> out;
    for (const std::string& s : strings) {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    out.push_back(0);
    if (out.size() == 1) out.push_back(0);
    if (program_path) {
        out.push_back(1);
        out.push_back(0);
        out.insert(out.end(), program_path->begin(), program_path->end());
        out.push_back(0);
    }
    return out;
}

std::string mcb_program_name(const std::string& path) {
    const size_t slash = path.find_last_of("\\:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    return name.substr(0, 8);
}

}  // namespace model
