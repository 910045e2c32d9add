// The screen device: display memory of the active page mirrored to the
// controlling terminal, only the cells that changed drawn, and the BIOS
// cursor (position and visibility) shown as the terminal's cursor. The
// terminal may have more or fewer rows and columns than the model's screen
// (see screen_window.h).
#ifndef PLATFORM_HOST_TERMINAL_SCREEN_H
#define PLATFORM_HOST_TERMINAL_SCREEN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host/screen_window.h"
#include "platform/model/devices.h"
#include "platform/model/machine.h"

namespace host {

class terminal_screen : public model::screen_device {
public:
    // rows and columns: the terminal's; cells outside them are not drawn
    // (row 25 of an ordinary 24-row terminal).
    terminal_screen(int rows, int columns, int model_rows, bool utf8);

    void changed(model::machine& m, model::screen_change what) override;
    void scrolled(model::machine& m, const model::scroll_window& window) override;
    // Brings the terminal up to date with the machine now (before the
    // launcher blocks, before a child runs, at the end).
    void flush(model::machine& m);
    // Starts mirroring: changes made while the machine was set up are not a
    // program's output.
    void start() { started_ = true; }
    // A child has drawn on the terminal itself, which now has the size
    // given: what the terminal shows is no longer known cell by cell, and is
    // left as it is until the program changes display memory again.
    void terminal_drawn_by_child(model::machine& m, int rows, int columns);
    // The cursor the child left on the terminal (from 0), taken over (see
    // place_cursor_after_child): the line end the terminal's last row asks
    // for is written, and the model's cursor for it is returned. Until the model's cursor moves,
    // the terminal's cursor stays where it is.
    model::machine::cursor_position take_child_cursor(model::machine& m, int row, int column,
                                                      bool output_on_screen);

private:
    struct cell {
        uint16_t value;  // character, attribute
        bool known;
    };
    void draw_cells(model::machine& m, std::string& out);
    void follow_scrolls(model::machine& m, std::string& out);
    void scroll_terminal(int lines, int top, int bottom, std::string& out);
    void scroll_from_terminal_top(int lines, int bottom, std::string& out);
    void clear_terminal(std::string& out);
    void forget_shown_cells();
    void scroll_shadow(int lines, int top, int bottom);
    void place_cursor(model::machine& m, std::string& out);
    void set_attribute(uint8_t attribute, std::string& out);
    std::vector<uint16_t> page_cells(model::machine& m, int& rows, int& columns) const;

    screen_window window_;
    bool utf8_;
    bool started_ = false;
    bool dirty_ = true;
    int shadow_columns_ = 0;
    std::vector<cell> shadow_;  // what the terminal shows, row by row
    int attribute_ = 0x07;      // the attribute the terminal draws with now
    int cursor_row_ = -1, cursor_column_ = -1;
    int cursor_visible_ = -1;                    // -1: not yet set by us
    std::vector<model::scroll_window> scrolls_;  // made since the last flush
    // Where a child left the cursor: the model's position for it and the
    // terminal's (row -1: none, or the model's cursor has moved since).
    model::machine::cursor_position child_cursor_model_{0, 0};
    int child_cursor_row_ = -1, child_cursor_column_ = -1;
};

}  // namespace host

#endif
