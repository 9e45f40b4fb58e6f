#include "app/platform/PlatformSelection.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>

namespace vorma {

namespace {

std::string_view Lookup(const Environment& env, std::string_view name) {
    const auto it = env.find(name);
    return it == env.end() ? std::string_view{} : std::string_view{it->second};
}

bool IsWaylandSession(const Environment& env) {
    return !Lookup(env, "WAYLAND_DISPLAY").empty() || Lookup(env, "XDG_SESSION_TYPE") == "wayland";
}

}  // namespace

std::optional<std::string> ChooseQtPlatform(const Environment& env) {
    // Qt treats an empty value as unset, so only a non-empty one is the user's choice.
    if (!Lookup(env, "QT_QPA_PLATFORM").empty()) return std::nullopt;
    if (!IsWaylandSession(env) || Lookup(env, "DISPLAY").empty()) return std::nullopt;
    return std::string{"xcb;wayland"};
}

void SelectQtPlatform() {
    Environment env;
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DISPLAY"}) {
        if (const char* value = std::getenv(name)) env.emplace(name, value);
    }
    if (const auto platform = ChooseQtPlatform(env))
        setenv("QT_QPA_PLATFORM", platform->c_str(), 1);
}

bool PlatformLetsWindowsMoveThemselves(std::string_view platformName) {
    // Covers "wayland" and the variants Qt names after it ("wayland-egl",
    // "wayland-xcomposite-glx").
    return !platformName.starts_with("wayland");
}

bool HandDragToCompositor(QWindow* window) {
    if (window == nullptr) return false;
    if (PlatformLetsWindowsMoveThemselves(QGuiApplication::platformName().toStdString()))
        return false;
    // Even when the compositor declines there is nothing better to do: positioning the
    // window ourselves has no effect here.
    window->startSystemMove();
    return true;
}

}  // namespace vorma
