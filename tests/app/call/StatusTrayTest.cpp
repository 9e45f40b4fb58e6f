// The status text and the notification-area icon: tooltip lines, the 64-character
// limit, icon changes before the icon exists, and desktops without a notification area.
#include <gtest/gtest.h>

#include <QTextDocument>

#include "tests/app/CallFakes.h"
#include "app/call/StatusTray.h"

namespace vorma {
namespace {

using test::FakeTray;

TEST(StatusTrayTest, ToolTipHasTitleAndStatusLines) {
    FakeTray tray;
    int bandRepaints = 0;
    StatusTray status(&tray, [&] { ++bandRepaints; });
    status.AddIcon();
    EXPECT_EQ(tray.toolTip, "Vorma VideoPhone");
    EXPECT_EQ(tray.icon, TrayIcon::Idle);
    // The status becomes a second line, parted from the title by a carriage return and a line
    // feed. Both count towards the length limit.
    status.SetStatus("Connection established");
    EXPECT_EQ(tray.toolTip, "Vorma VideoPhone\r\nConnection established");
    EXPECT_EQ(status.ToolTip(), tray.toolTip);
    status.ClearStatus();
    EXPECT_EQ(tray.toolTip, "Vorma VideoPhone");
    EXPECT_FALSE(status.StatusShown());
    // One repaint belongs to SetStatus and one to ClearStatus; adding the icon asks for none.
    EXPECT_EQ(bandRepaints, 2);
}

// With 44 status characters the text has 18 + 44 = 62 and stays whole. With 45 it has 63 and is
// already cut to 61 plus two dots, which is 63 again, so the length alone would not show the cut
// and the text is compared too.
TEST(StatusTrayTest, LongToolTipIsCutTo61CharactersAndTwoDots) {
    struct Case {
        int statusLength;
        int shownLength;
        bool cut;
    };
    // Title and line break take 18 characters.
    const Case cases[] = {{44, 62, false}, {45, 63, true}, {52, 63, true}, {200, 63, true}};
    for (const Case& c : cases) {
        FakeTray tray;
        StatusTray status(&tray, {});
        status.AddIcon();
        const QString text(c.statusLength, QLatin1Char('s'));
        status.SetStatus(text);
        const QString full = QStringLiteral("Vorma VideoPhone\r\n") + text;
        EXPECT_EQ(tray.toolTip.size(), c.shownLength) << c.statusLength;
        if (c.cut)
            EXPECT_EQ(tray.toolTip, full.left(61) + "..") << c.statusLength;
        else
            EXPECT_EQ(tray.toolTip, full) << c.statusLength;
    }
}

// Neither a tray nor a repaint callback is needed to hold the text. The 255 limit applies to the
// stored status, apart from the shorter limit of the tooltip.
TEST(StatusTrayTest, StatusTextKeepsAtMost255Characters) {
    StatusTray status(nullptr, {});
    status.SetStatus(QString(300, QLatin1Char('x')));
    EXPECT_EQ(status.StatusText().size(), 255);
}

TEST(StatusTrayTest, IconChangesBeforeTheIconExistsHaveNoEffect) {
    FakeTray tray;
    StatusTray status(&tray, {});
    status.SetIcon(TrayIcon::Connected);
    status.SetStatus("early");
    EXPECT_FALSE(tray.added);
    EXPECT_EQ(tray.icon, TrayIcon::None);
    EXPECT_TRUE(tray.toolTip.isEmpty());
    // The icon starts as Idle although Connected was asked for earlier: the early request is not
    // kept for later.
    status.AddIcon();
    EXPECT_EQ(tray.icon, TrayIcon::Idle);
    status.SetIcon(TrayIcon::Connected);
    EXPECT_EQ(tray.icon, TrayIcon::Connected);
    status.RemoveIcon();
    EXPECT_FALSE(tray.added);
    // After RemoveIcon the fake tray still holds the last icon it was given. It staying Connected
    // shows that the request for Idle was not passed on.
    status.SetIcon(TrayIcon::Idle);
    EXPECT_EQ(tray.icon, TrayIcon::Connected);
}

// Callers need not ask whether the desktop has a notification area: AddIcon still counts the icon
// as present, and later changes are recorded as usual.
TEST(StatusTrayTest, WithoutNotificationAreaStateAndToolTipAreKept) {
    FakeTray tray;
    tray.area = false;
    StatusTray status(&tray, {});
    status.AddIcon();
    status.SetIcon(TrayIcon::Connected);
    status.SetStatus("Connection from x");
    EXPECT_TRUE(status.IconPresent());
    EXPECT_EQ(status.Icon(), TrayIcon::Connected);
    EXPECT_EQ(status.ToolTip(), "Vorma VideoPhone\r\nConnection from x");
}

// Qt renders a tooltip as rich text when mightBeRichText says so, and that function looks for a
// tag before the first line break. The title line in front of the status therefore keeps a
// caller's tags plain.
TEST(StatusTrayTest, MarkupInANameNeverMakesTheToolTipRichText) {
    StatusTray status(nullptr, {});
    status.AddIcon();
    status.SetStatus("Connection from <b>evil</b><img src=x>");
    EXPECT_FALSE(Qt::mightBeRichText(status.ToolTip()));
}

}  // namespace
}  // namespace vorma
