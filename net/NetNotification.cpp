/*
 * Turns a network event into fixed text that the caller must not free.
 */
#include "net/NetNotification.h"

namespace vorma {

const char* NetEventName(NetEvent event) {
    switch (event) {
        case NetEvent::NetAccepted:
            return "NetAccepted";
        case NetEvent::NetAcceptFailed:
            return "NetAcceptFailed";
        case NetEvent::NetConnected:
            return "NetConnected";
        case NetEvent::NetConnectFailed:
            return "NetConnectFailed";
        case NetEvent::NetLinkClosed:
            return "NetLinkClosed";
        case NetEvent::NetMessage:
            return "NetMessage";
    }
    // Reached only by a number outside the enumerators, such as one cast from another window
    // message.
    return "unknown";
}

}  // namespace vorma
