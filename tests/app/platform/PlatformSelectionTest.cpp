/*
 * Checks how the program picks its Qt platform from the session's environment, and what follows
 * from that platform for moving windows and for the desktop entry. The decision is first tested as
 * a plain function on made-up environments, then through SelectQtPlatform, which reads and writes
 * the variables of the real process. Those variables are shared by all tests of the process, so
 * that test holds SavedVariable objects that restore them at its end. The last test starts a real
 * QGuiApplication, which takes its platform from the same environment.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <filesystem>

#include "app/platform/PlatformSelection.h"

namespace vorma {
namespace {

struct PlatformCase {
    const char* what;
    Environment env;
    // No value means that Qt's own choice, or the user's, is left alone.
    std::optional<std::string> expected;
};

class ChooseQtPlatformTest : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(ChooseQtPlatformTest, Decides) {
    EXPECT_EQ(ChooseQtPlatform(GetParam().env), GetParam().expected) << GetParam().what;
}

// Qt tries the names in order: X11 through XWayland first, Wayland if that fails to load.
const std::optional<std::string> kXWayland{"xcb;wayland"};

INSTANTIATE_TEST_SUITE_P(
    Sessions, ChooseQtPlatformTest,
    ::testing::Values(
        PlatformCase{"Wayland with XWayland",
                     {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
                     kXWayland},
        PlatformCase{"session type only, no socket variable",
                     {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":1"}},
                     kXWayland},
        PlatformCase{"Wayland without XWayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},
        PlatformCase{"empty DISPLAY is no X server",
                     {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}},
                     std::nullopt},
        PlatformCase{
            "user chose wayland",
            {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}},
            std::nullopt},
        PlatformCase{
            "user chose offscreen",
            {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "offscreen"}},
            std::nullopt},
        PlatformCase{"empty choice counts as none",
                     {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", ""}},
                     kXWayland},
        PlatformCase{"plain X11 session keeps Qt's default",
                     {{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}},
                     std::nullopt},
        PlatformCase{"no display at all", {}, std::nullopt},
        PlatformCase{"tty session with X forwarding",
                     {{"XDG_SESSION_TYPE", "tty"}, {"DISPLAY", "localhost:10.0"}},
                     std::nullopt}));

// Saves one environment variable and puts it back, so the tests that touch the real
// environment leave the process as they found it.
class SavedVariable {
  public:
    // The value is copied because a later setenv or unsetenv may invalidate the pointer from
    // getenv.
    explicit SavedVariable(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    // A variable that was unset is removed again, not set to an empty text, since the two are
    // different states.
    ~SavedVariable() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // Not copied, so the name must outlive the object; string literals do.
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(SelectQtPlatformTest, WritesTheChoiceIntoTheProcessEnvironment) {
    // Saved before the first change below; the destructors also run when an ASSERT leaves the test
    // early.
    const SavedVariable keep[] = {SavedVariable{"QT_QPA_PLATFORM"},
                                  SavedVariable{"WAYLAND_DISPLAY"},
                                  SavedVariable{"XDG_SESSION_TYPE"}, SavedVariable{"DISPLAY"}};
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("XDG_SESSION_TYPE");
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    setenv("DISPLAY", ":0", 1);
    SelectQtPlatform();
    ASSERT_NE(std::getenv("QT_QPA_PLATFORM"), nullptr);
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "xcb;wayland");

    // A choice that is already there wins, even though both displays are still set.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    SelectQtPlatform();
    EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");

    // "offscreen" from the step before would count as the user's choice, so it has to go before
    // the next decision.
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DISPLAY");
    SelectQtPlatform();
    EXPECT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr);
}

TEST(PlatformMovesTest, OnlyWaylandNeedsTheCompositor) {
    EXPECT_TRUE(PlatformLetsWindowsMoveThemselves("xcb"));
    EXPECT_TRUE(PlatformLetsWindowsMoveThemselves("offscreen"));
    EXPECT_FALSE(PlatformLetsWindowsMoveThemselves("wayland"));
    EXPECT_FALSE(PlatformLetsWindowsMoveThemselves("wayland-egl"));
}

// The id is compiled in while the file lies in the source tree, so renaming one without the other
// fails here.
TEST(DesktopEntryTest, IdNamesTheShippedDesktopFile) {
    const std::string path =
        std::string{VORMA_SOURCE_DIR} + "/resources/desktop/" + kDesktopEntryId + ".desktop";
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
}

TEST(HandDragToCompositorTest, LeavesTheDragToTheWindowWhereItCanMoveItself) {
    int argc = 1;
    char name[] = "app_platform_selection_test";
    char* argv[] = {name, nullptr};
    // Must exist before the QWindow, and keeps references to argc and argv, which therefore live
    // as long as it does.
    QGuiApplication app(argc, argv);  // offscreen, from the test environment
    QWindow window;
    window.setFlag(Qt::FramelessWindowHint);
    window.show();
    // False means the drag was not handed over and the window has to move itself; a null window
    // gives the same answer.
    EXPECT_FALSE(HandDragToCompositor(&window));
    EXPECT_FALSE(HandDragToCompositor(nullptr));
}

}  // namespace
}  // namespace vorma
