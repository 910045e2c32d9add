// The model takes the core's transient part away from EXEC to the end of the
// run, as the child's load does on DOS: its code, constants and data fault
// when used while the child runs, and are there again once the run is over.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "console/ending.h"
#include "console/key_wait.h"
#include "platform/model/machine.h"

extern "C" {
extern char __core_transient_rodata_start[] __attribute__((weak));
extern char __core_transient_data_start[] __attribute__((weak));
}

namespace {

struct transient_byte {
    const char* name;
    const volatile char* (*where)();
};

void PrintTo(const transient_byte& b, std::ostream* os) { *os << b.name; }

const transient_byte transient_bytes[] = {
    {"code", [] { return reinterpret_cast<const volatile char*>(&wait_for_key); }},
    {"constants", []() -> const volatile char* {return __core_transient_rodata_start;
}  // namespace
}
, {"data", []() -> const volatile char* {return __core_transient_data_start;
}
}
,
}
;

model::run_result run_with_child(const model::child_script& child) {
    model::machine m;
    m.add_program("C:\\COMMAND.COM", child);
    m.keyboard.type(model::key::tap(model::scan::a));
    return model::run_program(m);
}

class TransientPartDeathTest : public ::testing::TestWithParam<transient_byte> {};

TEST_P(TransientPartDeathTest, FaultsWhileTheChildRuns) {
    const transient_byte& b = GetParam();
    ASSERT_NE(b.where(), nullptr) << "the unit tests link the core's image";
    EXPECT_DEATH(run_with_child([&](model::child_context&) { (void)*b.where(); }),
                 "the launcher used its transient part after EXEC");
}

// Read, and the data written, once the run is over: a fault ends the test.
TEST_P(TransientPartDeathTest, IsThereAgainAfterTheRun) {
    const transient_byte& b = GetParam();
    const char before = *b.where();
    const model::run_result r = run_with_child([](model::child_context&) {});
    EXPECT_EQ(r.status, 0);
    if (b.where() == __core_transient_data_start) {
        volatile char* data = __core_transient_data_start;
        *data = before;
    } else {
        EXPECT_EQ(*b.where(), before);
    }
}

// A fatal report raised once EXEC has returned reads no transient text: the
// early messages are the child's by then, and a code that only they name is
// reported as unprintable.
TEST(FatalReportAfterTheChild, ReadsNothingTransient) {
    const struct {
        uint8_t code;
        const char* text;
    } cases[] = {{5, "Illegal function call"}, {71, "Disk not ready"}, {14, "Unprintable error"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.code));
        model::machine m;
        m.config.handle1 = model::device_kind::disk_file;
        const uint8_t code = c.code;
        m.add_program("C:\\COMMAND.COM", [&m, code](model::child_context&) {
            // Raised at the first vector the launcher reads behind EXEC.
            m.when("dos_get_vector", [code] { report_fatal_error(code); });
        });
        m.keyboard.type(model::key::tap(model::scan::enter));
        const model::run_result r = model::run_program(m);
        EXPECT_EQ(r.status, c.code);
        const std::string out = m.handle_text(1);
        EXPECT_NE(out.find(std::string("\r\n") + c.text + " in module TAMSVELL at address "),
                  std::string::npos)
            << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, TransientPartDeathTest, ::testing::ValuesIn(transient_bytes),
                         [](const ::testing::TestParamInfo<transient_byte>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
