#include <gtest/gtest.h>

#include "platform/model/machine.h"

TEST(ModelRun, BannerThenChild) {
    model::machine m;
    m.keyboard.type(model::key::tap(model::scan::a));
    bool ran = false;
    m.add_program("C:\\COMMAND.COM", [&](model::child_context& child) {
        ran = true;
        EXPECT_EQ(child.tail_text(), "/C tv1patch tvhe.pat");
    });
    const model::run_result r = model::run_program(m);
    EXPECT_TRUE(ran);
    EXPECT_EQ(r.ending, model::ending::exit);
    EXPECT_EQ(m.screen_line(1).substr(0, 33), "Tamsin Vell and the Hollow Engine");
}
