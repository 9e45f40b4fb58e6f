// Owns every socket of one running phone and its network threads: the listener, the
// connector, the receiver and the writer of the current connection. Results are
// posted to an INetEvents sink; the main thread calls the operations.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/Endpoint.h"
#include "net/LinkReport.h"
#include "net/MessageFormat.h"
#include "net/NetNotification.h"
#include "net/PeerSecurity.h"
#include "net/TrafficCounters.h"

namespace vorma {

class PhoneIdentity;

// Error codes of NetConnectFailed and NetLinkClosed that come from the security layer.
// The partner gave no TLS answer and plain calls are not allowed.
inline constexpr int kErrorPartnerNotEncrypted = EPROTONOSUPPORT;
// The TLS handshake failed: malformed, refused, too large or too slow.
inline constexpr int kErrorHandshakeFailed = EPROTO;

// How calls are protected. With an identity, the connector speaks TLS first and the
// receiver of an accepted connection goes by its first byte (TLS or plain).
struct TransportSecurity {
    // Null: the phone speaks only the plain protocol.
    std::shared_ptr<const PhoneIdentity> identity;
    // A partner that closes (or stays silent) without a TLS answer is called again in
    // plain when this is set; otherwise the attempt fails with kErrorPartnerNotEncrypted.
    bool plainAllowed = true;
};

struct NetConfig {
    // The computer name sent in CallOffer. Unset: the host name, taken once when the
    // manager is made. Empty: the offer carries an empty name.
    std::optional<std::string> computerName;
    // The name whose addresses the connector refuses to call (the self-connection check),
    // together with every address of the machine's interfaces but loopback. Unset: the
    // host name when computerName is unset too; with an injected computerName (a test
    // phone) there is no check unless this is given. Empty: no check.
    std::optional<std::string> selfCheckName;
    // Looks names up instead of the system resolver (for tests).
    NameResolver resolve;
    // False makes NetInit fail as if the socket layer did not start (for tests).
    bool socketLayerAvailable = true;
    // Media messages are dropped once this many bytes wait in the writer queue.
    std::size_t mediaQueueLimit = 1024 * 1024;
    // SendVideoFrame waits while at least this many bytes wait in the writer queue.
    std::size_t videoQueueLimit = 512 * 1024;
    // The receiver reads no further while the messages it has handed on and the main
    // thread has not yet freed hold at least this many bytes.
    std::size_t receiveBacklogLimit = static_cast<std::size_t>(kMaxPayloadLength);
};

class ConnectionManager {
  public:
    explicit ConnectionManager(NetConfig config = {});
    // Ends every thread and closes every socket.
    ~ConnectionManager();
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    // Every operation below returns true on success; all but NetInit return false and do
    // nothing until NetInit succeeded. All of them are called on the main thread, except
    // SendVideoFrame (the video sender thread) and the established flag and counters
    // (any thread). None of them waits for the network; only SendVideoFrame may wait for
    // room in the writer queue.

    // Starts the socket layer; `events` receives every notification until NetShutdown.
    bool NetInit(INetEvents& events);
    bool IsReady() const;

    // Applies to connections started afterwards (connector, receiver). False when the
    // identity cannot be used for TLS; the security stays as it was then.
    bool SetTransportSecurity(const TransportSecurity& security);

    // One listener serves one incoming connection (NetAccepted or NetAcceptFailed) and
    // then ends; false while a listener is waiting. It listens on IPv6 and IPv4 alike.
    // Port 0 picks a free port.
    bool StartListener(std::uint16_t port);
    // Ends the listener at once; it posts nothing more. True also when there was none.
    bool StopListener();
    // The port the current listening socket is bound to, 0 without one.
    std::uint16_t ListeningPort() const;

    // Connects to `host` in the background: NetConnected or NetConnectFailed follows. The
    // host is an IPv6 address when it holds a ':', a name when its first character is an
    // ASCII letter, and a dotted IPv4 address otherwise. A name's addresses are all tried,
    // IPv6 first, the next one kNextAttemptDelay after the last unless that one failed
    // sooner; the first to connect wins and the others are closed. NetConnectFailed
    // carries kConnectBadAddress, kConnectUnknownName, 0 for the own host, or the errno
    // of the attempt that failed.
    bool StartConnect(const std::string& host, std::uint16_t port);
    // Ends the connector at once (it posts nothing more) and closes its socket, which
    // after NetConnected is the data socket.
    bool StopConnect();

    // Makes the socket of a NetAccepted or NetConnected notification the data socket of
    // the call. False for a socket that this manager no longer holds: an accepted socket
    // not taken before the next SetDataSocket, or before the second StartListener after
    // the one whose listener accepted it, is closed then.
    bool SetDataSocket(SocketId socket);
    SocketId DataSocket() const;
    // Whether the data connection is encrypted and by whom. Known from NetConnected on
    // (caller) or from the first NetMessage on (callee); unencrypted before.
    PeerSecurity DataSecurity() const;
    // The numeric address of the data socket's peer, in the form the address parser
    // takes ("192.0.2.5", "[2001:db8::5]"); empty without a connection.
    std::string DataPeerAddress() const;
    // Reads messages from the data socket: NetMessage per message, NetLinkClosed at the
    // end of the stream.
    bool StartReceiver();
    // Ends the receiver at once without NetLinkClosed; the data socket stays open.
    bool StopReceiver();
    // Closes the data socket: call messages already handed over are still written (for a
    // bounded time), waiting media are dropped, and a running receiver posts
    // NetLinkClosed. Closing a closed socket has no effect.
    bool CloseDataSocket();
    // Stops listener, connector and receiver, drops the connection and clears ready.
    bool NetShutdown();

    // Call messages are never dropped while a connection exists and are counted even
    // when nothing could be written. True when the message was handed to the writer.
    bool SendCallOffer();
    bool SendCallReject();
    bool SendCallAccept();
    bool SendMediaParameters(const MediaParameters& parameters);
    // Media messages are sent only while the call is established, and counted only when
    // handed to the writer. SendVideoFrame may wait while the writer queue is full; it
    // returns at once when the connection is closed. SendAudioBlock never waits: it drops
    // the block when the queue is full.
    bool SendVideoFrame(const std::uint8_t* data, std::size_t length);
    bool SendAudioBlock(const std::uint8_t* data, std::size_t length);

    // Set by the call controller while a call is established.
    void SetEstablished(bool established) { established_.store(established); }
    bool IsEstablished() const { return established_.load(); }

    // True while the video sender waits because the peer takes nothing more: the writer
    // queue is full and the socket takes no more bytes.
    bool VideoStalled() const;

    // What the data connection carries now (any thread, never waits); none without one.
    std::optional<LinkReport> ReportLink() const;

    TrafficCounters& Counters() { return counters_; }
    const std::string& ComputerName() const { return computerName_; }
    const std::string& SelfCheckName() const { return selfCheckName_; }
    const NetConfig& Config() const { return config_; }

  private:
    class Impl;
    bool SendCall(MessageType type, std::span<const std::uint8_t> payload);
    bool SendMedia(MessageType type, const std::uint8_t* data, std::size_t length);

    const NetConfig config_;
    const std::string computerName_;
    const std::string selfCheckName_;
    std::atomic<bool> established_{false};
    TrafficCounters counters_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vorma
