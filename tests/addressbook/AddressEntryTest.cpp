/*
 * Checks by tables and filled buffers how text is fitted into the fixed-size fields of an address
 * entry, and which addresses may be called. CutText shortens text to a byte limit without
 * splitting a UTF-8 character; SetFieldText and FieldText are tested as a pair, one storing the
 * cut text and the other reading it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "addressbook/AddressCheck.h"
#include "addressbook/AddressEntry.h"

namespace vorma {
namespace {

struct CutCase {
    const char* what;
    std::string text;
    std::size_t maxBytes;
    std::string expected;
};

// With "ab€x" and a limit of 4, a plain cut would keep two of the three bytes of €, so the whole
// character goes and "ab" is left. Stray continuation bytes have no character to protect: ten of
// them are cut at 5, not down to nothing.
TEST(CutTextTest, NeverCutsInsideACharacter) {
    const std::string e = "\xC3\xA9";             // é, 2 bytes
    const std::string euro = "\xE2\x82\xAC";      // €, 3 bytes
    const std::string clef = "\xF0\x9D\x84\x9E";  // 𝄞, 4 bytes
    const CutCase cases[] = {
        {"short enough", "abc", 5, "abc"},
        {"exact", "abcde", 5, "abcde"},
        {"ascii", "abcdef", 5, "abcde"},
        {"before 2-byte", "abcd" + e, 5, "abcd"},
        {"whole 2-byte", "abc" + e + "x", 5, "abc" + e},
        {"inside 3-byte", "ab" + euro + "x", 4, "ab"},
        {"inside 4-byte at 3", "a" + clef, 4, "a"},
        {"inside 4-byte at 1", "a" + clef, 2, "a"},
        {"whole 4-byte", "a" + clef + "b", 5, "a" + clef},
        {"stops at a NUL", std::string("ab\0cd", 5), 5, "ab"},
        {"bytes that are not UTF-8", std::string(10, '\x80'), 5, std::string(5, '\x80')},
        {"stray lead byte", "abcd\xC3\xC3", 5, "abcd\xC3"},
    };
    for (const CutCase& c : cases) EXPECT_EQ(CutText(c.text, c.maxBytes), c.expected) << c.what;
}

TEST(FieldTextTest, StoresCutTextWithItsNulAndClearsTheRest) {
    AddressEntry entry;
    // Filled with 'x' so that a byte left unwritten, or one written beyond Name, shows up.
    std::memset(&entry, 'x', sizeof entry);
    SetFieldText(entry.Name, std::string(200, 'n'));
    EXPECT_EQ(FieldText(entry.Name), std::string(127, 'n'));
    EXPECT_EQ(entry.Name[127], '\0');
    SetFieldText(entry.Name, "short");
    EXPECT_EQ(FieldText(entry.Name), "short");
    for (std::size_t i = 5; i < sizeof entry.Name; ++i) ASSERT_EQ(entry.Name[i], '\0') << i;
    EXPECT_EQ(entry.Address[0], 'x') << "neighbouring field untouched";

    // 100 two-byte characters are 200 bytes; 63 of them fit in 127.
    std::string accents;
    for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
    SetFieldText(entry.Info, accents + accents);
    // 400 bytes are offered and at most 255 fit; the last of those would split an é, so 127
    // characters stay.
    EXPECT_EQ(FieldText(entry.Info).size(), 254u);
    SetFieldText(entry.Name, accents);
    EXPECT_EQ(FieldText(entry.Name).size(), 126u);
}

// What the command line and vormabook accept as an address to call.
TEST(AddressProblemTest, HostWithAnOptionalPortFrom1To65535) {
    const struct {
        std::string address;
        bool callable;
    } cases[] = {
        {"host", true},
        {"127.0.0.2:4600", true},
        {"h:1", true},
        {"h:65535", true},
        {"h:65536", false},
        {"h:0", false},
        {"h:", false},
        {"h:+45", false},
        {"h:45x", false},
        {"h:000045", false},
        {":4500", false},
        {"", false},
        {"two words", false},
        {"tab\there", false},
        {std::string("nul\0x", 5), false},
        {std::string(255, 'a'), true},
        {std::string(256, 'a'), false},
        {"caf\xC3\xA9.example", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // AddressProblem returns a value only for an address it refuses, hence the negation.
        EXPECT_EQ(!AddressProblem(c.address).has_value(), c.callable);
    }
}

}  // namespace
}  // namespace vorma
