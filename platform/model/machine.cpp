#include "platform/model/machine.h"

namespace model {

machine::machine()
    : keyboard(*this), bios_kbd(*this), video(*this), dos(*this), arena(*this), exec(*this) {}

void machine_config::set_arguments(const std::string& text) {
    tail.fill(0);
    const size_t count = text.size() > 126 ? 126 : text.size();
    tail[0] = uint8_t(count);
    for (size_t i = 0; i < count; ++i) tail[1 + i] = uint8_t(text[i]);
    tail[1 + count] = 0x0D;
}

void machine::set_handle(uint16_t handle, handle_device* d) {
    if (handle >= dos_handles::count)
        throw fault("handle " + std::to_string(handle) + " is not modelled");
    handles.devices[handle] = d;
}

void machine::add_program(const std::string& path, child_script script) {
    scripted_exec_.programs[resolve_dos_path(path, config.current_drive)] = std::move(script);
}

void machine::screen_changed(screen_change what) {
    if (screen_) screen_->changed(*this, what);
}

void machine::screen_scrolled(const scroll_window& window) {
    if (screen_) screen_->scrolled(*this, window);
}

void machine::far_write(uint32_t address, uint8_t value) {
    memory.set_byte(address, value);
    if (address >= 0xA0000 && address < 0xC0000) screen_changed(screen_change::display_memory);
}

std::string machine::screen_line(int row) const { return screen_line(row, video.active_page()); }

std::string machine::screen_line(int row, uint8_t page) const {
    std::string out;
    for (int column = 1; column <= video.columns(); ++column)
        out.push_back(char(cell(row, column, page) & 0xFF));
    return out;
}

uint16_t machine::cell(int row, int column) const { return cell(row, column, video.active_page()); }

uint16_t machine::cell(int row, int column, uint8_t page) const {
    const unsigned index = unsigned((row - 1) * video.columns() + (column - 1));
    return memory.word(video.display_segment(), uint16_t(video.page_offset(page) + index * 2));
}

machine::cursor_position machine::cursor(uint8_t page) const {
    const uint16_t position =
        memory.word(bios_data_segment, uint16_t(bda_cursor_positions + 2 * (page & 7)));
    return cursor_position{uint8_t(position >> 8), uint8_t(position & 0xFF)};
}

const std::vector<uint8_t>& machine::handle_bytes(uint16_t handle) const {
    static const std::vector<uint8_t> nothing;
    if (handle >= dos_handles::count || !handles.defaults[handle]) return nothing;
    return handles.defaults[handle]->bytes;
}

std::string machine::handle_text(uint16_t handle) const {
    const auto& bytes = handle_bytes(handle);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace model
