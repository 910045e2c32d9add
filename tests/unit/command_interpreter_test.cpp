// Which command interpreter is started: COMSPEC from the program's own
// environment block, read in place, or the default \COMMAND.COM.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/model/machine.h"
#include "tests/support/run_output.h"
#include "tests/unit/as_found.h"

namespace {

using environment_strings = std::optional<std::vector<std::string>>;

constexpr int not_in_environment = -1;

struct interpreter_case {
    const char* name;
    environment_strings environment;
    std::string path;     // the NUL-ended string EXEC is given
    int offset;           // where it stands in the environment block, or not_in_environment
    std::string started;  // the child DOS started, "" for none
    uint8_t status;
};

const char* const default_path = "\\COMMAND.COM";

TEST(CommandInterpreter, comspec_is_the_first_entry_named_exactly_so_else_the_default) {
    const std::vector<interpreter_case> cases = {
        {"COMSPEC behind another entry",
         std::vector<std::string>{"PATH=C:\\DOS", "COMSPEC=C:\\FIRST.COM"}, "C:\\FIRST.COM", 20,
         "C:\\FIRST.COM", 0},
        {"no COMSPEC entry", std::vector<std::string>{"PATH=C:\\DOS"}, default_path,
         not_in_environment, "C:\\COMMAND.COM", 0},
        {"spelled in small letters", std::vector<std::string>{"comspec=C:\\FIRST.COM"},
         default_path, not_in_environment, "C:\\COMMAND.COM", 0},
        {"spelled in mixed case", std::vector<std::string>{"ComSpec=C:\\FIRST.COM"}, default_path,
         not_in_environment, "C:\\COMMAND.COM", 0},
        {"a name that only ends in COMSPEC", std::vector<std::string>{"MYCOMSPEC=C:\\FIRST.COM"},
         default_path, not_in_environment, "C:\\COMMAND.COM", 0},
        {"COMSPEC= inside another entry's value",
         std::vector<std::string>{"PATH=COMSPEC=C:\\FIRST.COM"}, default_path, not_in_environment,
         "C:\\COMMAND.COM", 0},
        {"the name without its equals sign", std::vector<std::string>{"COMSPEC", "X=C:\\FIRST.COM"},
         default_path, not_in_environment, "C:\\COMMAND.COM", 0},
        {"two entries: the first wins",
         std::vector<std::string>{"COMSPEC=C:\\FIRST.COM", "COMSPEC=C:\\SECOND.COM"},
         "C:\\FIRST.COM", 8, "C:\\FIRST.COM", 0},
        {"the value used as it stands", std::vector<std::string>{"COMSPEC=c:\\first.com"},
         "c:\\first.com", 8, "C:\\FIRST.COM", 0},
        {"no environment block", std::nullopt, default_path, not_in_environment, "C:\\COMMAND.COM",
         0},
        {"an environment with no entries", std::vector<std::string>{}, default_path,
         not_in_environment, "C:\\COMMAND.COM", 0},
        {"an empty value is an empty path", std::vector<std::string>{"COMSPEC="}, "", 8, "", 5},
        {"the value is not trimmed", std::vector<std::string>{"COMSPEC=C:\\FIRST.COM "},
         "C:\\FIRST.COM ", 8, "", 5},
        {"a value that names no file", std::vector<std::string>{"COMSPEC=C:\\NOWHERE.COM"},
         "C:\\NOWHERE.COM", 8, "", 5},
    };
    for (const interpreter_case& c : cases) {
        SCOPED_TRACE(c.name);
        model::machine m;
        m.config.environment = c.environment;
        m.config.handle1 = model::device_kind::disk_file;  // a failure ends without the prompt
        for (const char* path : {"C:\\COMMAND.COM", "C:\\FIRST.COM", "C:\\SECOND.COM"})
            m.add_program(path, [](model::child_context&) {});
        m.keyboard.type(model::key::tap(model::scan::a));
        // What EXEC is handed, read when it is called.
        std::string exec_call, path_given;
        m.when("dos_exec", [&] {
            exec_call = m.trace[m.trace.size() - 1].text;
            const unsigned segment = std::stoul(exec_call.substr(9, 4), nullptr, 16);
            const unsigned offset = std::stoul(exec_call.substr(14, 4), nullptr, 16);
            path_given = m.memory.string_at(model::linear(uint16_t(segment), uint16_t(offset)));
        });
        const model::run_result r = model::run_program(m);

        EXPECT_EQ(r.status, c.status);
        ASSERT_FALSE(exec_call.empty());
        EXPECT_EQ(path_given, c.path);
        if (c.offset != not_in_environment) {
            EXPECT_EQ(exec_call.substr(9, 9),
                      model::hex_far(m.environment_segment(), unsigned(c.offset)))
                << "the path is read in place";
        }
        if (c.started.empty()) {
            EXPECT_TRUE(m.execs.empty());
            const std::string out = m.handle_text(1);
            const std::string head = banner_output() + "\r\n";
            ASSERT_GT(out.size(), head.size() + 2);
            EXPECT_EQ(out.substr(0, head.size()), head);
            EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
            EXPECT_TRUE(is_report_line(out.substr(head.size(), out.size() - head.size() - 2),
                                       "Illegal function call"))
                << out;
            continue;
        }
        ASSERT_EQ(m.execs.size(), 1u);
        EXPECT_EQ(m.execs[0].path, c.started);
        EXPECT_EQ(m.execs[0].environment, c.environment.value_or(std::vector<std::string>{}))
            << "the child gets a copy of the program's environment";
    }
}

}  // namespace
