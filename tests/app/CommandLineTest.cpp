// The command line as the program reads it; the program itself is started with it in
// SingleInstanceTest.
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace vorma {
namespace {

// Percent escapes in a link are decoded before the address is checked: %C3%A9 becomes é and is
// accepted, while %20 becomes a space and is refused. A plain address gets the same check, so
// "host:0" fails as well.
TEST(CommandLineTest, AddressesAndLinksGiveTheAddressToCall) {
    const struct {
        QStringList arguments;
        QString call;  // empty: refused (exit 2) or nothing to call
        int exitCode;
    } cases[] = {
        {{}, "", 0},
        {{"host"}, "host", 0},
        {{"host:4600"}, "host:4600", 0},
        {{"vormaphone:host:4600"}, "host:4600", 0},
        {{"VormaPhone:host"}, "host", 0},
        {{"vormaphone://host:4600/"}, "host:4600", 0},
        {{"vormaphone:caf%C3%A9.example"}, "café.example", 0},
        {{"vormaphone:"}, "", 2},
        {{"vormaphone:host%20x"}, "", 2},
        {{"host:0"}, "", 2},
        // Qt's own options stay Qt's.
        {{"-platform", "offscreen", "host"}, "host", 0},
        {{"-style=fusion", "host"}, "host", 0},
        {{"--", "host"}, "host", 0},
        {{"--bogus", "host"}, "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The program name goes first, as in argv, so that the case's own arguments start at index
        // 1.
        const CommandLine line = ParseCommandLine(QStringList{"vormaphone"} + c.arguments);
        EXPECT_EQ(line.exit, c.exitCode != 0);
        EXPECT_EQ(line.exitCode, c.exitCode);
        EXPECT_EQ(line.callAddress, c.call);
        if (c.exitCode != 0) {
            // A refusal gives one line that begins with the program's name, fit to print as it is.
            EXPECT_TRUE(line.error.startsWith("vormaphone: "));
            EXPECT_FALSE(line.error.contains('\n'));
        }
    }
}

TEST(CommandLineTest, HelpAndVersionEndTheProgramWithZero) {
    // A valid address follows each option to show that the option wins: the text goes to output,
    // not error, and no call is left to make.
    for (const char* option : {"--help", "-h", "--help-all", "--version", "-v"}) {
        SCOPED_TRACE(option);
        const CommandLine line = ParseCommandLine({"vormaphone", option, "host"});
        EXPECT_TRUE(line.exit);
        EXPECT_EQ(line.exitCode, 0);
        EXPECT_FALSE(line.output.isEmpty());
        EXPECT_TRUE(line.error.isEmpty());
        EXPECT_TRUE(line.callAddress.isEmpty());
    }
}

TEST(CommandLineTest, FingerprintTakesNoAddress) {
    const CommandLine alone = ParseCommandLine({"vormaphone", "--fingerprint"});
    EXPECT_TRUE(alone.fingerprint);
    // Unlike help and version, this option does not ask for an exit; the flag alone tells the
    // caller.
    EXPECT_FALSE(alone.exit);
    const CommandLine both = ParseCommandLine({"vormaphone", "--fingerprint", "host"});
    // The refused combination leaves the flag unset too, so a caller testing only that flag does
    // not act on it.
    EXPECT_FALSE(both.fingerprint);
    EXPECT_EQ(both.exitCode, kUsageExitCode);
    EXPECT_FALSE(ParseCommandLine({"vormaphone", "host"}).fingerprint);
}

}  // namespace
}  // namespace vorma
