// The screen device: display memory of the active page mirrored to the
// controlling terminal, only the cells that changed drawn, and the BIOS
// cursor (position and visibility) shown as the terminal's cursor.
#ifndef PLATFORM_HOST_TERMINAL_SCREEN_H
#define PLATFORM_HOST_TERMINAL_SCREEN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/model/devices.h"

namespace host {

class terminal_screen : public model::screen_device {
public:
    // rows and columns: the terminal's; cells outside them are not drawn
    // (row 25 of an ordinary 24-row terminal).
    terminal_screen(int rows, int columns, bool utf8);

    void changed(model::machine& m, model::screen_change what) override;
    void scrolled(model::machine& m, const model::scroll_window& window) override;
    // Brings the terminal up to date with the machine now (before the
    // launcher blocks, before a child runs, at the end).
    void flush(model::machine& m);
    // Starts mirroring: changes made while the machine was set up are not a
    // program's output.
    void start() { started_ = true; }
    // A child has drawn on the terminal itself: what the terminal shows is
    // no longer known cell by cell, and is left as it is until the program
    // changes display memory again.
    void terminal_drawn_by_child(model::machine& m);

private:
    struct cell {
        uint16_t value;  // character, attribute
        bool known;
    };
    void draw_cells(model::machine& m, std::string& out);
    void follow_scrolls(model::machine& m, std::string& out);
    void scroll_terminal(int lines, int top, int bottom, std::string& out);
    void place_cursor(model::machine& m, std::string& out);
    void set_attribute(uint8_t attribute, std::string& out);
    std::vector<uint16_t> page_cells(model::machine& m, int& rows, int& columns) const;

    int terminal_rows_;
    int terminal_columns_;
    bool utf8_;
    bool started_ = false;
    bool dirty_ = true;
    int shadow_columns_ = 0;
    std::vector<cell> shadow_;  // what the terminal shows, row by row
    int attribute_ = 0x07;      // the attribute the terminal draws with now
    int cursor_row_ = -1, cursor_column_ = -1;
    int cursor_visible_ = -1;   // -1: not yet set by us
    std::vector<model::scroll_window> scrolls_;  // made since the last flush
};

}  // namespace host

#endif
