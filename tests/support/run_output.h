// What a finished run showed: screen rows, the bytes written through DOS
// function 06h, the banner as redirected output receives it, and the form of
// a fatal report line.
#ifndef TESTS_SUPPORT_RUN_OUTPUT_H
#define TESTS_SUPPORT_RUN_OUTPUT_H

#include <regex>
#include <string>

#include "platform/model/machine.h"

// A screen row (from 1) without the blanks and NULs behind its text: for
// screens left as DOS's prompt had them, where display memory past the
// prompt may never have been written.
inline std::string row_text(const model::machine& m, int row) {
    std::string line = m.screen_line(row);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.pop_back();
    return line;
}

// A screen row (from 1) without the blanks behind its text. A cell never
// written (NUL) stays, so a row the program should have blanked cannot pass
// as empty.
inline std::string written_row_text(const model::machine& m, int row) {
    std::string line = m.screen_line(row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// Everything the report and the prompt wrote, through DOS function 06h or
// int 29h, in order.
inline std::string direct_output(const model::machine& m) {
    std::string out;
    for (const model::trace_entry& e : m.trace.entries()) {
        for (const std::string call : {"dos_direct_console_output ", "dos_fast_console_output "})
            if (e.text.compare(0, call.size(), call) == 0)
                out.push_back(char(std::stoul(e.text.substr(call.size()), nullptr, 16)));
    }
    return out;
}

// The banner as redirected standard output receives it.
inline const std::string& banner_output() {
    static const std::string text =
        "Tamsin Vell and the Hollow Engine\r\n"
        "---------------------------------\r\n"
        "\r\n"
        "Sending data to tvpatch...Done!\r\n";
    return text;
}

// A fatal report line of a run-time error: the message and the location.
inline bool is_report_line(const std::string& line, const std::string& message) {
    static const std::regex location(" in module TAMSVELL at address [0-9A-F]{4}:[0-9A-F]{4}");
    return line.size() > message.size() && line.compare(0, message.size(), message) == 0 &&
           std::regex_match(line.substr(message.size()), location);
}

#endif
