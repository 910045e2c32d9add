// Where the model's screen stands on a terminal of any size. The model has
// 25, 43 or 50 rows; the terminal has what the user gave it. Model row r is
// shown on terminal row r + offset, rows and columns the terminal lacks are
// not shown, and terminal rows the model lacks are the terminal's own.
#ifndef PLATFORM_HOST_SCREEN_WINDOW_H
#define PLATFORM_HOST_SCREEN_WINDOW_H

namespace host {

struct screen_window {
    int terminal_rows;
    int terminal_columns;
    int model_rows;
    int offset = 0;  // 0 until a child has run: the launcher draws from the top

    int terminal_row(int model_row) const { return model_row + offset; }
    bool row_shown(int model_row) const {
        return terminal_row(model_row) >= 0 && terminal_row(model_row) < terminal_rows;
    }
    // The model's rows are the terminal's rows, its last row included.
    bool rows_match() const { return terminal_rows == model_rows; }
};

// How the cursor a child left on the terminal (row and column from 0) is
// taken over.
struct cursor_after_child {
    int model_row;
    int offset;     // the window's offset from then on
    bool line_end;  // the terminal is to get a line end first
};

// Where rows match, the model is told the row as it is, the last row
// included, and applies DOS's rule itself. Elsewhere the terminal has no
// function-key row: its last row stands for it. With the launcher's output
// on the screen, a cursor left there after text gets the line end a
// terminal makes (the whole terminal scrolls, the prompt comes on a fresh
// row below the tool's output), and the model's cursor goes on the viewport
// row shown where the cursor is, the viewport's last row at the lowest that
// fits on the terminal, so that whatever the launcher writes next scrolls
// the terminal as it does the model. With the output redirected, the line
// end is the launcher's to write there, as DOS's rule has it: the model is
// told its last row.
cursor_after_child place_cursor_after_child(const screen_window& window, int row, int column,
                                            bool output_on_screen);

}  // namespace host

#endif
