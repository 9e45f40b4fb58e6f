// A phone with "AutoPortMapping" on, behind a real router's software (miniupnpd in network
// namespaces of the test's own): "My address" shows the external address the router
// reports, and the mapping goes when the phone ends.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "app/prefs/OptionsDialog.h"
#include "tests/addressbook/DialogSteps.h"
#include "tests/app/PhoneRig.h"
#include "tests/net/RouterNamespaces.h"

namespace vorma {
namespace {

using test::TestPhone;
using test::WaitFor;

bool HasLeaseFor(const test::Miniupnpd& router, std::uint16_t port) {
    const std::string head = "TCP:" + std::to_string(port) + ":" + test::RouterNamespaces::kClient +
                             ":" + std::to_string(port) + ":";
    for (const std::string& line : router.Leases())
        if (line.rfind(head, 0) == 0) return true;
    return false;
}

TEST(PhonePortMappingTest, MyAddressShowsTheExternalAddressAndTheMappingEndsWithThePhone) {
    test::RouterNamespaces net;
    if (!net.Available()) GTEST_SKIP() << net.WhyNot();
    test::Miniupnpd router(net, true, true);
    if (!router.Started()) GTEST_SKIP() << "miniupnpd or nft cannot be run here";

    TestPhone off("bravo");
    EXPECT_EQ(off.phone->MyAddress().copied.indexOf(test::RouterNamespaces::kExternal), -1);

    TestPhone a("alpha", false, [](Settings& s, PhoneParts&) { s.AutoPortMapping = 1; });
    const QString external =
        QStringLiteral("%1:%2").arg(test::RouterNamespaces::kExternal).arg(a.port);
    ASSERT_TRUE(WaitFor([&] { return a.phone->MyAddress().copied.startsWith(external); }, 20000))
        << a.phone->MyAddress().shown.toStdString() << "\n"
        << router.Log();
    EXPECT_TRUE(a.phone->MyAddress().shown.startsWith(external + QStringLiteral(" (opened")));
    EXPECT_TRUE(WaitFor([&] { return HasLeaseFor(router, a.port); }));
    // The phone that keeps the option off has asked for nothing.
    EXPECT_FALSE(HasLeaseFor(router, off.port));

    a.phone->Shutdown();
    EXPECT_TRUE(WaitFor([&] { return !HasLeaseFor(router, a.port); }, 5000)) << router.Log();
}

// Ticks or clears the "Options" check box and closes the dialog with OK.
void SetOptionByDialog(TestPhone& phone, bool on) {
    test::WhenModalOpens([on](QWidget* modal) {
        auto* options = qobject_cast<OptionsDialog*>(modal);
        ASSERT_NE(options, nullptr);
        ASSERT_NE(options->PortMappingBox()->isChecked(), on);
        QTest::mouseClick(options->PortMappingBox(), Qt::LeftButton);
        QTest::mouseClick(options->OkButton(), Qt::LeftButton);
    });
    phone.phone->OnCommand(command::Options);
}

TEST(PhonePortMappingTest, TheOptionsCheckBoxOpensAndClosesThePort) {
    test::RouterNamespaces net;
    if (!net.Available()) GTEST_SKIP() << net.WhyNot();
    test::Miniupnpd router(net, true, true);
    if (!router.Started()) GTEST_SKIP() << "miniupnpd or nft cannot be run here";
    TestPhone a("alpha");
    SetOptionByDialog(a, true);
    EXPECT_EQ(a.phone->CurrentSettings().AutoPortMapping, 1u);
    EXPECT_TRUE(WaitFor([&] { return HasLeaseFor(router, a.port); }, 20000)) << router.Log();
    SetOptionByDialog(a, false);
    EXPECT_EQ(a.phone->CurrentSettings().AutoPortMapping, 0u);
    // The window is free at once; the router hears of it on the mapper's own thread.
    EXPECT_TRUE(WaitFor([&] { return !HasLeaseFor(router, a.port); }, 20000)) << router.Log();
    EXPECT_EQ(a.phone->MyAddress().copied.indexOf(test::RouterNamespaces::kExternal), -1);
}

}  // namespace
}  // namespace vorma
