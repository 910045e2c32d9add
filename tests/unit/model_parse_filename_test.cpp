// DOS 29h on the model, through int 21h as a program calls it: the cases
// where DOS's rules are easy to get wrong.
#include <gtest/gtest.h>

#include <string>

#include "platform/model/machine.h"
#include "platform/pc.h"

namespace {

struct parse_case {
    const char* input;         // parsed from its first byte; a CR follows it
    uint8_t options;
    uint8_t al;
    int consumed;              // how far SI moved
    uint8_t drive;
    const char* name;          // 8 characters
    const char* extension;     // 3 characters
};

// The FCB holds drive 3, "OLDNAME OLD" before each parse, so that kept and
// blanked fields tell apart.
const parse_case cases[] = {
    {"tvhe.pat", 0x00, 0x00, 8, 0, "TVHE    ", "PAT"},
    {" tv1patch tvhe.pat", 0x01, 0x00, 9, 0, "TV1PATCH", "   "},
    {" tvhe.pat", 0x00, 0x00, 9, 0, "TVHE    ", "PAT"},  // blanks are skipped even without bit 0
    {"", 0x00, 0x00, 0, 0, "        ", "   "},
    {"", 0x0E, 0x00, 0, 3, "OLDNAME ", "OLD"},          // bits 1-3 keep what was not given
    {".txt", 0x04, 0x00, 4, 0, "OLDNAME ", "TXT"},
    {"name", 0x08, 0x00, 4, 0, "NAME    ", "OLD"},
    {" ,foo", 0x01, 0x00, 5, 0, "FOO     ", "   "},     // one separator skipped with bit 0
    {" ,foo", 0x00, 0x00, 1, 0, "        ", "   "},     // without it the comma ends the name
    {"=+foo", 0x01, 0x00, 1, 0, "        ", "   "},     // only one separator is skipped
    {"a:x.c", 0x00, 0x00, 5, 1, "X       ", "C  "},
    {"q:x", 0x00, 0xFF, 3, 17, "X       ", "   "},     // no drive Q: AL = FFh, the parse goes on
    {"*.b?t", 0x00, 0x01, 5, 0, "????????", "B?T"},
    {"ab*d.e", 0x00, 0x01, 6, 0, "AB??????", "E  "},     // '*' fills the rest; 'd' passed over
    {"toolongname.extension", 0x00, 0x00, 21, 0, "TOOLONGN", "EXT"},
    {"foo/bar", 0x00, 0x00, 3, 0, "FOO     ", "   "},
    {"x\ty", 0x00, 0x00, 1, 0, "X       ", "   "},
    {"[a]", 0x00, 0x00, 0, 0, "        ", "   "},
    {"-x", 0x01, 0x00, 2, 0, "-X      ", "   "},
    {"\x82t\xe9.a", 0x00, 0x00, 5, 0, "\x82T\xe9     ", "A  "},  // bytes from 80h up as they are
    {"one.two.three", 0x00, 0x00, 7, 0, "ONE     ", "TWO"}, // a second dot ends it
};

class ParseFilename : public ::testing::TestWithParam<parse_case> {};

TEST_P(ParseFilename, FillsTheFcbAndAdvances) {
    const parse_case& c = GetParam();
    model::machine m;
    model::use_machine(m);
    const uint16_t segment = m.program_segment();
    const uint16_t text = 0x1000, fcb = 0x1100;
    const std::string input = std::string(c.input) + "\r";
    m.memory.write(model::linear(segment, text), input.data(), input.size());
    const char before[] = "\x03OLDNAME OLD";
    m.memory.write(model::linear(segment, fcb), before, 12);

    far_address source{text, segment};
    const uint8_t al = dos_parse_filename(&source, far_address{fcb, segment}, c.options);

    EXPECT_EQ(al, c.al);
    EXPECT_EQ(source.offset - text, c.consumed);
    EXPECT_EQ(source.segment, segment);
    EXPECT_EQ(m.memory.byte(segment, fcb), c.drive);
    const std::string fields = m.memory.string_at(model::linear(segment, fcb + 1), 11);
    EXPECT_EQ(fields.substr(0, 8), c.name);
    EXPECT_EQ(fields.substr(8, 3), c.extension);
}

INSTANTIATE_TEST_SUITE_P(Dos, ParseFilename, ::testing::ValuesIn(cases));

}  // namespace
