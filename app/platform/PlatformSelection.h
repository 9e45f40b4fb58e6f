// Picks the windowing platform before the application object exists, and tells the
// window-dragging code whether a frameless window may move itself or must ask the
// compositor to move it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class QWindow;

namespace vorma {

// The name of the installed desktop entry, without ".desktop". Give it to
// QGuiApplication::setDesktopFileName so that desktops (on Wayland through the app id)
// match the phone's windows to its menu entry and icon.
inline constexpr const char* kDesktopEntryId = "com.vormamedia.VormaPhone";

// The process environment as name -> value, so the decision can be tested without
// touching the real one.
using Environment = std::map<std::string, std::string, std::less<>>;

// The value QT_QPA_PLATFORM should get, or nothing to keep Qt's own choice.
// A frameless window cannot place itself under native Wayland, so a Wayland session
// that also runs XWayland gets "xcb", with "wayland" as the fallback should the X
// server not answer. A platform the user chose is left alone.
std::optional<std::string> ChooseQtPlatform(const Environment& env);

// Applies ChooseQtPlatform to the process environment. Must run before the
// QApplication is constructed; afterwards the platform is fixed.
void SelectQtPlatform();

// Whether a top-level window on the named Qt platform ("xcb", "wayland", ...) can
// set its own position, which dragging and snapping rely on.
bool PlatformLetsWindowsMoveThemselves(std::string_view platformName);

// Call when a drag of the window starts (mouse button pressed). Where the window
// cannot move itself, the compositor is asked to move it (without snapping) and the
// result is true: the caller must then leave the drag alone. False means the caller
// moves the window itself as usual.
bool HandDragToCompositor(QWindow* window);

}  // namespace vorma
