// A ringing call can be answered while any dialog of the phone is open: the address book,
// the options (and a slider dialog over them), the about box, the compression dialog.
// Those are modal to the main window only; the incoming call dialog is a window of its own.
// Clicks go through the window system's path, where Qt drops input to blocked windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include "addressbook/AddressEntry.h"
#include "app/AddressBookCallChooser.h"
#include "app/prefs/OptionsDialog.h"
#include "tests/addressbook/DialogSteps.h"
#include "tests/app/PhoneRig.h"
#include "tests/audio/FakeSoundLayer.h"
#include "ui/PlaceDialog.h"

namespace vorma {
namespace {

using test::WaitFor;

// A click on the button's window at the button, as the window system delivers it.
void ClickThroughWindow(QPushButton* button) {
    QWidget* window = button->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(window, button->rect().center()));
}

// Ends every modal dialog, innermost first.
void CloseModalDialogs() {
    while (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
}

struct Callee : test::FakeDesktop {
    audio::testing::FakeSoundLayer sound;
    AddressBook book;
    AddressBookCallChooser chooser{book};
    std::unique_ptr<Phone> phone;

    Callee() {
        book.count = 1;
        book.entries[0] = MakeAddressEntry("Nobody", "127.0.0.2:9", "");
        book.selected = 0;
        Settings s;
        s.NetworkPort = test::FreePort();
        port = static_cast<std::uint16_t>(s.NetworkPort);
        PhoneParts parts = DesktopParts();
        parts.incoming = nullptr;  // the real dialog
        parts.chooser = &chooser;
        parts.mediaDevices.sound = &sound;
        phone = std::make_unique<Phone>(s, std::move(parts));
        chooser.SetOwner(&phone->Window());
        phone->Window().show();
        phone->Start();
    }
    CallState State() { return phone->Controller().State(); }
    std::uint16_t port = 0;
};

TEST(RingingOverDialogsTest, TheIncomingCallDialogTakesClicksAboveEveryDialog) {
    struct Case {
        const char* name;
        int command;
        // The slider dialog opened from the options, or none.
        bool delayOverOptions;
    };
    const Case cases[] = {
        {"Address Book", command::Connect, false},
        {"Options", command::Options, false},
        {"Delay", command::Options, true},
        {"About Vorma VideoPhone", command::About, false},
        {"Compression", command::Compression, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Callee callee;
        test::TestPhone caller("caller");
        bool answered = false;
        const auto ringAndAnswer = [&](QWidget* modal) {
            EXPECT_EQ(modal->windowTitle(), c.name);
            caller.Dial(QStringLiteral("127.0.0.1:%1").arg(callee.port));
            ASSERT_TRUE(WaitFor([&] { return test::FindIncomingDialog() != nullptr; }));
            // Over the main window, whatever dialog is open.
            const QWidget* ring = test::FindIncomingDialog();
            EXPECT_EQ(ring->frameGeometry(),
                      PlaceDialogRect(ring->frameGeometry(), callee.phone->Window().frameGeometry(),
                                      ring->screen()->geometry()));
            ClickThroughWindow(test::FindIncomingDialog()->YesButton());
            answered = WaitFor([&] { return callee.State() == CallState::Established; }, 5000);
            CloseModalDialogs();
        };
        if (c.delayOverOptions) {
            test::WhenModalOpens([&](QWidget* options) {
                test::WhenModalOpens(ringAndAnswer);
                auto* o = qobject_cast<OptionsDialog*>(options);
                ASSERT_NE(o, nullptr);
                o->Button(SliderSetting::Delay)->click();
            });
        } else {
            test::WhenModalOpens(ringAndAnswer);
        }
        callee.phone->OnCommand(c.command);
        EXPECT_TRUE(answered);
        EXPECT_EQ(callee.State(), CallState::Established);
        EXPECT_TRUE(WaitFor([&] { return caller.State() == CallState::Established; }));
        EXPECT_EQ(callee.phone->Status().StatusText().toStdString(), "Connection from caller");
    }
}

}  // namespace
}  // namespace vorma
