/*
 * Carries a launch token from the environment to the window that should come forward. On X11 the
 * same bytes serve twice: the time parsed from them goes into an activation request, and the whole
 * id, quoted and cut into pieces, is broadcast to the root window to end the launch. On other
 * platforms the token only goes back into the environment, which has to happen before Qt is asked
 * to activate.
 */
#include "app/platform/LauncherActivation.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstring>

namespace vorma {

namespace {

// A format 8 client message holds exactly this many data bytes; EndStartupX11 copies that many
// from each piece, so no piece may be shorter.
constexpr int kPieceBytes = 20;

bool OnX11() {
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// Waits for the server's answer, creating the atom if it does not exist yet; a failed request
// gives XCB_ATOM_NONE. The reply is malloc'd by xcb and freed here.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

void SendToRoot(xcb_connection_t* c, xcb_window_t root, xcb_client_message_event_t& e,
                std::uint32_t mask) {
    e.response_type = XCB_CLIENT_MESSAGE;
    xcb_send_event(c, 0, root, mask, reinterpret_cast<const char*>(&e));
}

void EndStartupX11(xcb_connection_t* c, xcb_window_t root, xcb_window_t from,
                   const QByteArray& id) {
    const xcb_atom_t begin = Atom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = Atom(c, "_NET_STARTUP_INFO");
    bool first = true;
    for (const QByteArray& piece : StartupRemovePieces(id)) {
        xcb_client_message_event_t e{};
        e.format = 8;
        e.window = from;
        // Only the first piece has the begin type, which marks where a new message starts.
        e.type = first ? begin : more;
        std::memcpy(e.data.data8, piece.constData(), kPieceBytes);
        SendToRoot(c, root, e, XCB_EVENT_MASK_PROPERTY_CHANGE);
        first = false;
    }
}

void ActivateX11(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, std::uint32_t time) {
    xcb_client_message_event_t e{};
    e.format = 32;
    e.window = window;
    e.type = Atom(c, "_NET_ACTIVE_WINDOW");
    e.data.data32[0] = 1;  // from an application, with the launcher's time
    e.data.data32[1] = time;
    SendToRoot(c, root, e,
               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

}  // namespace

QByteArray LauncherToken() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const QByteArray token = qgetenv(name);
        if (!token.isEmpty()) return token;
    }
    return {};
}

std::optional<std::uint32_t> StartupIdTime(const QByteArray& id) {
    // The last marker counts, so "a_TIME_TIME42" gives 42. A missing, non-decimal or over 32-bit
    // number gives nothing.
    const qsizetype at = id.lastIndexOf("_TIME");
    if (at < 0) return std::nullopt;
    bool ok = false;
    const std::uint32_t time = id.mid(at + 5).toUInt(&ok);
    if (!ok) return std::nullopt;
    return time;
}

std::vector<QByteArray> StartupRemovePieces(const QByteArray& id) {
    // The value is quoted, with backslashes before quotes and backslashes.
    QByteArray value;
    for (const char c : id) {
        if (c == '"' || c == '\\') value += '\\';
        value += c;
    }
    QByteArray message = "remove: ID=\"" + value + "\"";
    // The NUL ends the message and is counted in the split: a 7-byte plain id makes 12 + 7 + 1 + 1
    // = 21 bytes, hence two pieces.
    message += '\0';
    std::vector<QByteArray> pieces;
    for (qsizetype at = 0; at < message.size(); at += kPieceBytes) {
        QByteArray piece = message.mid(at, kPieceBytes);
        piece.append(kPieceBytes - piece.size(), '\0');
        pieces.push_back(piece);
    }
    return pieces;
}

void ActivateWithToken(QWindow* window, const QByteArray& token) {
    if (!window) return;
    if (!token.isEmpty() && !OnX11()) {
        // The Wayland platform takes the token from here for its next activation.
        qputenv("XDG_ACTIVATION_TOKEN", token);
    }
    window->requestActivate();
    if (token.isEmpty() || !OnX11()) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* c = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    if (!screen.rem) return;
    const xcb_window_t root = screen.data->root;
    const auto own = static_cast<xcb_window_t>(window->winId());
    // An id without a time still ends the launch below.
    if (const auto time = StartupIdTime(token)) ActivateX11(c, root, own, *time);
    EndStartupX11(c, root, own, token);
    // xcb buffers requests, so without this the messages could stay unsent.
    xcb_flush(c);
}

}  // namespace vorma
