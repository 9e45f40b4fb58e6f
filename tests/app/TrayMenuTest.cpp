// The tray icon's menu: its entries, when "Hang up" and "Call…" apply, and what each does
// to a real phone calling another.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "app/TrayIconView.h"
#include "tests/app/PhoneRig.h"

namespace vorma {
namespace {

using test::TestPhone;
using test::WaitFor;

QStringList VisibleTexts(QMenu& menu) {
    QStringList texts;
    for (QAction* a : menu.actions())
        if (a->isVisible()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

QAction* Entry(QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

TEST(TrayMenuTest, EntriesFollowTheCallAndRunTheirActions) {
    std::vector<std::string> ran;
    bool inCall = false, canCall = true;
    TrayActions actions;
    actions.show = [&] { ran.push_back("show"); };
    actions.call = [&] { ran.push_back("call"); };
    actions.hangUp = [&] { ran.push_back("hang up"); };
    actions.quit = [&] { ran.push_back("quit"); };
    actions.inCall = [&] { return inCall; };
    actions.canCall = [&] { return canCall; };
    TrayIconView view(actions);
    QMenu& menu = view.Menu();
    emit menu.aboutToShow();
    EXPECT_EQ(VisibleTexts(menu), (QStringList{"Show", "Call\u2026", "-", "Quit"}));
    EXPECT_TRUE(Entry(menu, "Call\u2026")->isEnabled());

    inCall = true;
    canCall = false;
    emit menu.aboutToShow();
    EXPECT_EQ(VisibleTexts(menu), (QStringList{"Show", "Call\u2026", "Hang up", "-", "Quit"}));
    EXPECT_FALSE(Entry(menu, "Call\u2026")->isEnabled());

    // A disabled "Call…" does nothing.
    for (const char* text : {"Show", "Call\u2026", "Hang up", "Quit"}) Entry(menu, text)->trigger();
    EXPECT_EQ(ran, (std::vector<std::string>{"show", "hang up", "quit"}));
    canCall = true;
    emit menu.aboutToShow();
    Entry(menu, "Call\u2026")->trigger();
    EXPECT_EQ(ran.back(), "call");
}

// A real phone's menu also carries its call actions and the call history.
TEST(TrayMenuTest, ThePhonesMenuHasMuteCameraOffAndTheCallHistory) {
    TrayIconView view(TrayActions{});
    QAction mute(QStringLiteral("Mute")), off(QStringLiteral("Camera off")),
        history(QStringLiteral("Call History"));
    view.InsertActions({&mute, &off, &history});
    emit view.Menu().aboutToShow();
    EXPECT_EQ(VisibleTexts(view.Menu()), (QStringList{"Show", "Call\u2026", "-", "Mute", "Camera off",
                                                      "Call History", "-", "Quit"}));
}

TEST(TrayMenuTest, PhoneCallsHangsUpAndQuitsFromTheMenu) {
    TestPhone a("alpha"), b("bravo");
    const TrayActions menu = a.phone->TrayMenuActions();
    EXPECT_TRUE(menu.canCall());
    EXPECT_FALSE(menu.inCall());

    // "Call…" asks whom to call, as the connect button does; "Hang up" stops the dial.
    a.chooser.next =
        AddressChoice{QStringLiteral("bravo"), QStringLiteral("127.0.0.1:%1").arg(b.port)};
    menu.call();
    EXPECT_EQ(a.State(), CallState::Dialling);
    EXPECT_TRUE(menu.inCall());
    EXPECT_FALSE(menu.canCall());
    ASSERT_TRUE(WaitFor([&] { return b.State() == CallState::Ringing; }));
    menu.hangUp();
    EXPECT_EQ(a.State(), CallState::Idle);
    EXPECT_EQ(a.Status(), "Connection stopped");
    ASSERT_TRUE(WaitFor([&] { return b.State() == CallState::Idle; }));

    // In an established call "Hang up" ends it on both sides.
    menu.call();
    ASSERT_TRUE(WaitFor([&] { return b.State() == CallState::Ringing; }));
    b.C().OnAnswerYes();
    ASSERT_TRUE(WaitFor([&] { return a.State() == CallState::Established; }));
    EXPECT_TRUE(menu.inCall());
    menu.hangUp();
    EXPECT_EQ(a.State(), CallState::Idle);
    EXPECT_TRUE(WaitFor([&] { return b.State() == CallState::Idle; }));

    menu.quit();
    EXPECT_FALSE(a.phone->Running());
}

}  // namespace
}  // namespace vorma
