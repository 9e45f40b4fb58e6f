// The launcher's token when a second start hands it to the running phone: on Wayland an
// xdg-activation token (XDG_ACTIVATION_TOKEN), which lets the compositor focus the
// phone's window; on X11 a startup id (DESKTOP_STARTUP_ID), whose "remove" message ends
// the launcher's busy cursor and whose time stamp lets the window manager focus it.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class QWindow;

namespace vorma {

// The token this process was started with; empty when there is none. Read it before the
// application object exists: Qt's X11 platform takes DESKTOP_STARTUP_ID for itself.
QByteArray LauncherToken();

// Hands `token` to the platform, then raises and activates `window` with it.
void ActivateWithToken(QWindow* window, const QByteArray& token);

// The time stamp of a startup id ("..._TIME<decimal>"), if it has one.
std::optional<std::uint32_t> StartupIdTime(const QByteArray& id);

// The X11 startup-notification message that ends the launch `id`, split into the
// 20-byte pieces of its client messages (the last one padded with NULs).
std::vector<QByteArray> StartupRemovePieces(const QByteArray& id);

}  // namespace vorma
