// The video BIOS (int 10h) on an MDA, CGA, EGA or VGA: modes, cursor, pages,
// scroll, write, teletype, palette, and the adapter queries.
#ifndef PLATFORM_MODEL_VIDEO_BIOS_H
#define PLATFORM_MODEL_VIDEO_BIOS_H

#include <stdint.h>

#include <array>
#include <vector>

namespace model {

class machine;
struct registers;

enum class adapter { mda, cga, ega_200, ega_350, vga };

class video_bios {
public:
    explicit video_bios(machine& m) : m_(m) {}

    std::vector<std::array<uint8_t, 17>> palette_loads;  // 1002h tables, in order
    int beeps = 0;                                       // teletype BEL

    void interrupt(registers& r);  // int 10h

    // Used by boot and by the services.
    void set_mode(uint8_t mode, uint8_t rows = 25, bool clear = true);
    void set_cursor(uint8_t page, uint8_t row, uint8_t column);
    void teletype(uint8_t character);
    void scroll_up(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                   uint8_t right);

    uint8_t mode() const;
    uint8_t columns() const;
    uint8_t rows() const;
    uint8_t active_page() const;
    bool text_mode() const;
    uint16_t display_segment() const;  // B000h for mode 7, else B800h
    uint16_t page_offset(uint8_t page) const;
    bool mode_exists(uint8_t mode) const;  // on this adapter

private:
    void write_cells(uint8_t page, uint8_t character, uint8_t attribute, uint16_t count,
                     bool keep_attribute);
    void scroll(uint8_t page, int lines, uint8_t attribute, uint8_t top, uint8_t left,
                uint8_t bottom, uint8_t right);
    machine& m_;
};

}  // namespace model

#endif
