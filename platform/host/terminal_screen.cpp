#include "platform/host/terminal_screen.h"

#include <stdio.h>

#include "platform/host/code_page_437.h"
#include "platform/host/controlling_terminal.h"
#include "platform/model/machine.h"

namespace host {

namespace {

constexpr uint16_t unknown_cell = 0;
// Light grey on black: the terminal's own rendition, in effect between draws.
constexpr uint8_t default_attribute = 0x07;

// The adapter's colour numbers (blue first) in the terminal's order (red first).
constexpr int ansi_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void move_to(std::string& out, int row, int column) {
    char sequence[32];
    snprintf(sequence, sizeof sequence, "\033[%d;%dH", row + 1, column + 1);
    out += sequence;
}

}  // namespace

terminal_screen::terminal_screen(int rows, int columns, bool utf8)
    : terminal_rows_(rows), terminal_columns_(columns), utf8_(utf8) {}

void terminal_screen::changed(model::machine& m, model::screen_change what) {
    if (!started_) return;
    if (what == model::screen_change::display_memory) {
        // Drawn together at the next cursor change: the services place the
        // cursor after every operation that touches the screen.
        dirty_ = true;
        return;
    }
    if (what == model::screen_change::mode || what == model::screen_change::page) dirty_ = true;
    flush(m);
}

std::vector<uint16_t> terminal_screen::page_cells(model::machine& m, int& rows, int& columns) const {
    rows = m.video.rows();
    columns = m.video.columns();
    const uint32_t base = model::linear(m.video.display_segment(), m.video.page_offset(m.video.active_page()));
    std::vector<uint16_t> cells(size_t(rows) * size_t(columns));
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = m.memory.word(uint32_t(base + 2 * i));
    return cells;
}

// Light grey on black is the terminal's own colours (SGR 0), so that the
// banner looks as the user's terminal always looks; other attributes are
// coloured.
void terminal_screen::set_attribute(uint8_t attribute, std::string& out) {
    if (attribute == attribute_) return;
    attribute_ = attribute;
    const int foreground = attribute & 0x07;
    const bool bright = attribute & 0x08;
    const int background = (attribute >> 4) & 0x07;
    std::string sgr = "\033[0";
    if (foreground != 7 || bright) sgr += (bright ? ";9" : ";3") + std::to_string(ansi_colour[foreground]);
    if (background != 0) sgr += ";4" + std::to_string(ansi_colour[background]);
    if (attribute & 0x80) sgr += ";5";
    out += sgr + "m";
}

void terminal_screen::scrolled(model::machine&, const model::scroll_window& window) {
    if (!started_ || !terminal_present()) return;
    // Followed at the next flush, in the same write as the cells drawn then.
    scrolls_.push_back(window);
}

// A BIOS scroll is mirrored as a scroll of the terminal, so that what the
// terminal shows moves as display memory does, also text a child wrote that
// display memory never held.
void terminal_screen::follow_scrolls(model::machine& m, std::string& out) {
    for (const model::scroll_window& w : scrolls_) {
        const int columns = m.video.columns();
        const bool whole_rows = w.left == 0 && int(w.right) >= columns - 1;
        const bool moves_text_up = w.lines > 0;  // not blanked, not down
        const bool shown_page = w.page == m.video.active_page();
        const bool mirrored = shadow_columns_ == columns && shadow_.size() == size_t(m.video.rows()) * size_t(columns);
        if (whole_rows && moves_text_up && shown_page && mirrored && int(w.bottom) < terminal_rows_)
            scroll_terminal(w.lines, int(w.top), int(w.bottom), out);
    }
    scrolls_.clear();
}

void terminal_screen::scroll_terminal(int lines, int top, int bottom, std::string& out) {
    char sequence[48];
    snprintf(sequence, sizeof sequence, "\033[%d;%dr\033[%dS\033[r", top + 1, bottom + 1, lines);
    out += sequence;
    cursor_row_ = cursor_column_ = -1;
    const size_t width = size_t(shadow_columns_);
    for (int row = top; row <= bottom; ++row) {
        for (size_t column = 0; column < width; ++column) {
            const size_t to = size_t(row) * width + column;
            if (row + lines <= bottom)
                shadow_[to] = shadow_[size_t(row + lines) * width + column];
            else
                shadow_[to] = cell{unknown_cell, false};  // blank in the terminal's own colours
        }
    }
}

void terminal_screen::draw_cells(model::machine& m, std::string& out) {
    dirty_ = false;
    if (!m.video.text_mode()) return;  // a graphics screen has no cells to show
    int rows = 0, columns = 0;
    const std::vector<uint16_t> cells = page_cells(m, rows, columns);
    if (columns != shadow_columns_ || shadow_.size() != cells.size()) {
        shadow_.assign(cells.size(), cell{unknown_cell, false});
        shadow_columns_ = columns;
    }
    const int shown_rows = rows < terminal_rows_ ? rows : terminal_rows_;
    const int shown_columns = columns < terminal_columns_ ? columns : terminal_columns_;
    bool drawing = false;
    int at_row = cursor_row_, at_column = cursor_column_;  // where the terminal's cursor stands now
    for (int row = 0; row < shown_rows; ++row) {
        for (int column = 0; column < shown_columns; ++column) {
            const size_t i = size_t(row) * size_t(columns) + size_t(column);
            cell& shown = shadow_[i];
            if (shown.known && shown.value == cells[i]) continue;
            if (!drawing) {
                out += "\033[?7l";  // no wrap: the last cell must not scroll the terminal
                drawing = true;
            }
            if (row != at_row || column != at_column) move_to(out, row, column);
            set_attribute(uint8_t(cells[i] >> 8), out);
            append_glyph(out, uint8_t(cells[i]), utf8_);
            shown = cell{cells[i], true};
            at_row = row;
            at_column = column + 1;
        }
    }
    if (!drawing) return;
    set_attribute(default_attribute, out);
    out += "\033[?7h";
    cursor_row_ = cursor_column_ = -1;
}

void terminal_screen::place_cursor(model::machine& m, std::string& out) {
    const uint8_t page = m.video.active_page();
    const model::machine::cursor_position at = m.cursor(page);
    int row = at.row < terminal_rows_ ? at.row : terminal_rows_ - 1;
    int column = at.column < terminal_columns_ ? at.column : terminal_columns_ - 1;
    if (row != cursor_row_ || column != cursor_column_) {
        move_to(out, row, column);
        cursor_row_ = row;
        cursor_column_ = column;
    }
}

void terminal_screen::flush(model::machine& m) {
    if (!started_ || !terminal_present()) return;
    const int visible = m.cursor_hidden() ? 0 : 1;
    // Hidden before drawing, shown after: the cursor never flickers over text.
    if (visible == 0 && cursor_visible_ != 0) {
        terminal_set_cursor_visible(false);
        cursor_visible_ = 0;
    }
    std::string out;
    follow_scrolls(m, out);
    if (dirty_) draw_cells(m, out);
    place_cursor(m, out);
    terminal_write(out.data(), out.size());
    if (visible == 1 && cursor_visible_ != 1) {
        terminal_set_cursor_visible(true);
        cursor_visible_ = 1;
    }
}

void terminal_screen::terminal_drawn_by_child(model::machine& m) {
    int rows = 0, columns = 0;
    const std::vector<uint16_t> cells = page_cells(m, rows, columns);
    shadow_.assign(cells.size(), cell{unknown_cell, true});
    for (size_t i = 0; i < cells.size(); ++i) shadow_[i].value = cells[i];
    shadow_columns_ = columns;
    dirty_ = false;
    scrolls_.clear();  // the shadow is display memory as it is now
    cursor_row_ = cursor_column_ = -1;
    cursor_visible_ = -1;
}

}  // namespace host
