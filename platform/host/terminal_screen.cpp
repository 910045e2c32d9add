#include "platform/host/terminal_screen.h"

#include <stdio.h>

#include <algorithm>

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

terminal_screen::terminal_screen(int rows, int columns, int model_rows, bool utf8)
    : window_{rows, columns, model_rows}, utf8_(utf8) {}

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

std::vector<uint16_t> terminal_screen::page_cells(model::machine& m, int& rows,
                                                  int& columns) const {
    rows = m.video.rows();
    columns = m.video.columns();
    const uint32_t base =
        model::linear(m.video.display_segment(), m.video.page_offset(m.video.active_page()));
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
    if (foreground != 7 || bright)
        sgr += (bright ? ";9" : ";3") + std::to_string(ansi_colour[foreground]);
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
// display memory never held. A blanked viewport is the launcher's clear of
// the screen: the whole terminal is cleared, beyond the model's cells too.
void terminal_screen::follow_scrolls(model::machine& m, std::string& out) {
    for (const model::scroll_window& w : scrolls_) {
        const int columns = m.video.columns();
        const bool whole_rows = w.left == 0 && int(w.right) >= columns - 1;
        const bool shown_page = w.page == m.video.active_page();
        if (!whole_rows || !shown_page) continue;
        if (w.lines == 0 && w.top == 0 && int(w.bottom) >= m.video.rows() - 2) {
            clear_terminal(out);
            continue;
        }
        const bool moves_text_up = w.lines > 0;  // not down
        const bool mirrored = shadow_columns_ == columns &&
                              shadow_.size() == size_t(m.video.rows()) * size_t(columns);
        const int top = window_.terminal_row(w.top);
        const int bottom = window_.terminal_row(w.bottom);
        if (!moves_text_up || !mirrored || bottom < 0 || bottom >= window_.terminal_rows) continue;
        // The rows above the model's on the terminal move with its top row,
        // as they would under any program's line end.
        if (w.top == 0 || top <= 0) scroll_from_terminal_top(w.lines, bottom, out);
        else scroll_terminal(w.lines, top, bottom, out);
        scroll_shadow(w.lines, int(w.top), int(w.bottom));
    }
    scrolls_.clear();
}

void terminal_screen::scroll_terminal(int lines, int top, int bottom, std::string& out) {
    char sequence[48];
    snprintf(sequence, sizeof sequence, "\033[%d;%dr\033[%dS\033[r", top + 1, bottom + 1, lines);
    out += sequence;
    cursor_row_ = cursor_column_ = -1;
}

// Line ends on the terminal's last row, so the rows leaving the top go to
// the terminal's history; rows below the scrolled ones are put back in
// place by inserting the blank rows above them.
void terminal_screen::scroll_from_terminal_top(int lines, int bottom, std::string& out) {
    lines = lines < bottom + 1 ? lines : bottom + 1;
    move_to(out, window_.terminal_rows - 1, 0);
    out.append(size_t(lines), '\n');
    if (bottom < window_.terminal_rows - 1) {
        move_to(out, bottom - lines + 1, 0);
        out += "\033[" + std::to_string(lines) + "L";
    }
    cursor_row_ = cursor_column_ = -1;
}

void terminal_screen::scroll_shadow(int lines, int top, int bottom) {
    const size_t width = size_t(shadow_columns_);
    for (int row = top; row <= bottom; ++row) {
        for (size_t column = 0; column < width; ++column) {
            const size_t to = size_t(row) * width + column;
            if (row + lines <= bottom) shadow_[to] = shadow_[size_t(row + lines) * width + column];
            else shadow_[to] = cell{unknown_cell, false};  // blank in the terminal's own colours
        }
    }
}

// The model's screen is at the terminal's top again, and every cell is
// drawn anew.
void terminal_screen::clear_terminal(std::string& out) {
    set_attribute(default_attribute, out);
    out += "\033[H\033[2J";
    window_.offset = 0;
    child_cursor_row_ = -1;
    forget_shown_cells();
}

void terminal_screen::forget_shown_cells() {
    for (cell& c : shadow_) c.known = false;
    cursor_row_ = cursor_column_ = -1;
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
    const int shown_columns =
        columns < window_.terminal_columns ? columns : window_.terminal_columns;
    bool drawing = false;
    int at_row = cursor_row_, at_column = cursor_column_;  // where the terminal's cursor stands now
    for (int row = 0; row < rows; ++row) {
        if (!window_.row_shown(row)) continue;
        const int terminal_row = window_.terminal_row(row);
        for (int column = 0; column < shown_columns; ++column) {
            const size_t i = size_t(row) * size_t(columns) + size_t(column);
            cell& shown = shadow_[i];
            if (shown.known && shown.value == cells[i]) continue;
            if (!drawing) {
                out += "\033[?7l";  // no wrap: the last cell must not scroll the terminal
                drawing = true;
            }
            if (terminal_row != at_row || column != at_column) move_to(out, terminal_row, column);
            set_attribute(uint8_t(cells[i] >> 8), out);
            append_glyph(out, uint8_t(cells[i]), utf8_);
            shown = cell{cells[i], true};
            at_row = terminal_row;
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
    if (child_cursor_row_ >= 0 && !(at == child_cursor_model_)) child_cursor_row_ = -1;
    int row = std::clamp(window_.terminal_row(at.row), 0, window_.terminal_rows - 1);
    int column = at.column < window_.terminal_columns ? at.column : window_.terminal_columns - 1;
    if (child_cursor_row_ >= 0) {
        row = child_cursor_row_;
        column = child_cursor_column_;
    }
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

void terminal_screen::terminal_drawn_by_child(model::machine& m, int rows, int columns) {
    window_.terminal_rows = rows;
    window_.terminal_columns = columns;
    int model_rows = 0, model_columns = 0;
    const std::vector<uint16_t> cells = page_cells(m, model_rows, model_columns);
    shadow_.assign(cells.size(), cell{unknown_cell, true});
    for (size_t i = 0; i < cells.size(); ++i) shadow_[i].value = cells[i];
    shadow_columns_ = model_columns;
    dirty_ = false;
    scrolls_.clear();  // the shadow is display memory as it is now
    cursor_row_ = cursor_column_ = -1;
    cursor_visible_ = -1;
}

model::machine::cursor_position terminal_screen::take_child_cursor(model::machine& m, int row,
                                                                   int column,
                                                                   bool output_on_screen) {
    row = std::clamp(row, 0, window_.terminal_rows - 1);
    const cursor_after_child placed =
        place_cursor_after_child(window_, row, column, output_on_screen);
    if (placed.line_end) {
        terminal_write("\r\n", 2);
        column = 0;
    }
    window_.offset = placed.offset;
    const int last_column = m.video.columns() - 1;
    child_cursor_model_ = {uint8_t(placed.model_row),
                           uint8_t(column < last_column ? column : last_column)};
    child_cursor_row_ = row;
    child_cursor_column_ = column;
    cursor_row_ = row;
    cursor_column_ = column;
    return child_cursor_model_;
}

}  // namespace host
