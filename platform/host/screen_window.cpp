#include "platform/host/screen_window.h"

#include <algorithm>

namespace host {

cursor_after_child place_cursor_after_child(const screen_window& window, int row, int column,
                                            bool output_on_screen) {
    if (window.rows_match()) return cursor_after_child{row, 0, false};
    const int last_row = window.terminal_rows - 1;
    const int model_last_row = window.model_rows - 1;
    if (!output_on_screen && row == last_row)
        return cursor_after_child{model_last_row, row - model_last_row, false};
    const bool line_end = row == last_row && column > 0;
    const int viewport_end = window.model_rows - 2;
    const int offset = std::min(last_row - viewport_end, std::max(0, row - viewport_end));
    return cursor_after_child{row - offset, offset, line_end};
}

}  // namespace host
