// The X11 startup-notification pieces a running phone sends for a second start's token.
#include <gtest/gtest.h>

#include "app/platform/LauncherActivation.h"

namespace vorma {
namespace {

// The number is read after the last mark, so "a_TIME1_TIME22" gives 22 and not 1. An id without
// the mark, with nothing behind it or with letters after the digits gives no value at all.
TEST(LauncherActivationTest, StartupIdTimeIsTheNumberAfterTheLastTimeMark) {
    EXPECT_EQ(StartupIdTime("kwin-1234-host-vormaphone-0_TIME5678"), 5678u);
    EXPECT_EQ(StartupIdTime("a_TIME1_TIME22"), 22u);
    EXPECT_FALSE(StartupIdTime("no-time-here"));
    EXPECT_FALSE(StartupIdTime("x_TIME"));
    EXPECT_FALSE(StartupIdTime("x_TIME12abc"));
}

TEST(LauncherActivationTest, RemoveMessageIsQuotedAndCutInto20BytePieces) {
    const struct {
        QByteArray id;
        QByteArray message;  // with its terminator
    } cases[] = {
        {"id", QByteArray("remove: ID=\"id\"", 16) + '\0'},
        {"a\"b\\c", QByteArray("remove: ID=\"a\\\"b\\\\c\"") + '\0'},
        {QByteArray(40, 'x'), "remove: ID=\"" + QByteArray(40, 'x') + "\"" + '\0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const std::vector<QByteArray> pieces = StartupRemovePieces(c.id);
        // The division rounds up. The quoted id makes 20 bytes of text and its terminator the
        // 21st, so (21 + 19) / 20 = 2 pieces; the 40 x's make 54 bytes and 3 pieces.
        ASSERT_EQ(pieces.size(), static_cast<std::size_t>((c.message.size() + 19) / 20));
        QByteArray joined;
        for (const QByteArray& p : pieces) {
            EXPECT_EQ(p.size(), 20);
            joined += p;
        }
        EXPECT_EQ(joined.left(c.message.size()), c.message);
        // What the message leaves of the last piece must be zero bytes, 6 of them for the 54-byte
        // message.
        EXPECT_EQ(joined.mid(c.message.size()), QByteArray(joined.size() - c.message.size(), '\0'));
    }
}

}  // namespace
}  // namespace vorma
