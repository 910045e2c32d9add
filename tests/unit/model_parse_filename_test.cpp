// DOS 29h on the model, through int 21h as a program calls it: the cases
// where DOS's rules are easy to get wrong.
#include <gtest/gtest.h>

#include <string>

#include "platform/model/machine.h"
#include "platform/pc.h"
#include "tests/unit/case_names.h"

namespace {

struct parse_case {
    const char* name;   // what the row shows
    const char* input;  // parsed from its first byte; a CR follows it
    uint8_t options;
    uint8_t al;
    int consumed;  // how far SI moved
    uint8_t drive;
    const char* fcb_name;   // 8 characters
    const char* extension;  // 3 characters
};

// The FCB holds drive 3, "OLDNAME OLD" before each parse, so that kept and
// blanked fields tell apart.
const parse_case cases[] = {
    {"name and extension", "tvhe.pat", 0x00, 0x00, 8, 0, "TVHE    ", "PAT"},
    {"a blank ends the name", " tv1patch tvhe.pat", 0x01, 0x00, 9, 0, "TV1PATCH", "   "},
    {"blanks are skipped even without bit 0", " tvhe.pat", 0x00, 0x00, 9, 0, "TVHE    ", "PAT"},
    {"nothing given blanks the fields", "", 0x00, 0x00, 0, 0, "        ", "   "},
    {"bits 1 to 3 keep what was not given", "", 0x0E, 0x00, 0, 3, "OLDNAME ", "OLD"},
    {"bit 2 keeps the name", ".txt", 0x04, 0x00, 4, 0, "OLDNAME ", "TXT"},
    {"bit 3 keeps the extension", "name", 0x08, 0x00, 4, 0, "NAME    ", "OLD"},
    {"one separator skipped with bit 0", " ,foo", 0x01, 0x00, 5, 0, "FOO     ", "   "},
    {"without bit 0 the comma ends the name", " ,foo", 0x00, 0x00, 1, 0, "        ", "   "},
    {"only one separator is skipped", "=+foo", 0x01, 0x00, 1, 0, "        ", "   "},
    {"a drive letter", "a:x.c", 0x00, 0x00, 5, 1, "X       ", "C  "},
    {"no drive Q gives AL FFh and the parse goes on", "q:x", 0x00, 0xFF, 3, 17, "X       ", "   "},
    {"wildcards give AL 01h", "*.b?t", 0x00, 0x01, 5, 0, "????????", "B?T"},
    {"a star fills the rest and what follows is passed over", "ab*d.e", 0x00, 0x01, 6, 0,
     "AB??????", "E  "},
    {"long fields are cut", "toolongname.extension", 0x00, 0x00, 21, 0, "TOOLONGN", "EXT"},
    {"a slash ends the name", "foo/bar", 0x00, 0x00, 3, 0, "FOO     ", "   "},
    {"a tab ends the name", "x\ty", 0x00, 0x00, 1, 0, "X       ", "   "},
    {"a bracket ends it at once", "[a]", 0x00, 0x00, 0, 0, "        ", "   "},
    {"a hyphen is part of the name", "-x", 0x01, 0x00, 2, 0, "-X      ", "   "},
    {"bytes from 80h up as they are", "\x82t\xe9.a", 0x00, 0x00, 5, 0, "\x82T\xe9     ", "A  "},
    {"a second dot ends it", "one.two.three", 0x00, 0x00, 7, 0, "ONE     ", "TWO"},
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
    EXPECT_EQ(fields.substr(0, 8), c.fcb_name);
    EXPECT_EQ(fields.substr(8, 3), c.extension);
}

INSTANTIATE_TEST_SUITE_P(Dos, ParseFilename, ::testing::ValuesIn(cases), case_name<parse_case>);

}  // namespace
