// The results that the network threads report to the main window, and the sink they
// report through.
#pragma once

#include <cstdint>
#include <memory>

#include "net/ReceivedMessage.h"

namespace vorma {

// Window-message numbers of the network notifications.
enum class NetEvent : std::uint32_t {
    NetAccepted = 0x500,
    NetAcceptFailed = 0x501,
    NetConnected = 0x510,
    NetConnectFailed = 0x511,
    NetLinkClosed = 0x540,
    NetMessage = 0x550,
};

const char* NetEventName(NetEvent event);

// Identifies a socket owned by a ConnectionManager. Ids are never reused within one
// manager, so a stale notification can never name a newer socket.
using SocketId = std::uint64_t;
inline constexpr SocketId kNoSocket = 0;

// NetConnectFailed codes of the connector's own, beside errno's (which are positive).
inline constexpr int kConnectBadAddress = -1;   // the host text is no address
inline constexpr int kConnectUnknownName = -2;  // the name has no address

struct NetNotification {
    NetEvent event = NetEvent::NetLinkClosed;
    // NetAccepted, NetConnected: the socket to hand to ConnectionManager::SetDataSocket.
    // NetLinkClosed: the socket whose stream ended.
    SocketId socket = kNoSocket;
    // NetAcceptFailed, NetConnectFailed, NetLinkClosed: errno-style code, may be 0;
    // NetConnectFailed also one of the kConnect codes below.
    int error = 0;
    // NetMessage: the message, owned by the receiver of the notification.
    std::unique_ptr<ReceivedMessage> message;
};

// Receives notifications from the network threads. Post is called from those threads,
// one call at a time per manager thread, and must neither block nor wait for the main
// thread; the application queues each notification onto the main thread in the order
// of the calls. A manager never calls Post from a thread after it was stopped.
class INetEvents {
  public:
    virtual ~INetEvents() = default;
    virtual void Post(NetNotification notification) = 0;
};

}  // namespace vorma
