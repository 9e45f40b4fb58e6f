// Runs a call from the first click to the last byte: takes the call commands, the
// connection manager's notifications, the incoming call dialog's answer and the call
// timers, and drives the connect button, the icon, the status line, the ring and the
// media flow. Lives on the main thread; one per running phone.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <span>

#include "app/call/CallPorts.h"
#include "app/call/PartnerIdentities.h"
#include "app/call/StatusTray.h"
#include "net/CallAddress.h"
#include "net/MessageFormat.h"

namespace vorma {

namespace timer {
inline constexpr int kConnectBlink = 2;
inline constexpr int kStatusClear = 3;
inline constexpr int kStatistics = 4;
// An accepted connection whose offer has not come by then is dropped: a caller sends its
// offer as soon as it is connected, and the phone hears no other caller meanwhile.
inline constexpr int kOfferWait = 5;
// A call offer that the callee has neither accepted nor rejected by then ends as if the
// callee had closed the connection ("No response"); the time is a setting.
inline constexpr int kRingTimeout = 6;
inline constexpr int kConnectBlinkMs = 700;
inline constexpr int kStatusClearMs = 5000;
inline constexpr int kStatisticsMs = 1000;
inline constexpr int kOfferWaitMs = 10000;
}  // namespace timer

// The message types as the received messages carry them.
namespace wire {
inline constexpr std::uint8_t Byte(MessageType t) {
    return static_cast<std::uint8_t>(t);
}
inline constexpr std::uint8_t kCallOffer = Byte(MessageType::CallOffer);
inline constexpr std::uint8_t kCallReject = Byte(MessageType::CallReject);
inline constexpr std::uint8_t kCallAccept = Byte(MessageType::CallAccept);
inline constexpr std::uint8_t kMediaParameters = Byte(MessageType::MediaParameters);
inline constexpr std::uint8_t kVideoFrame = Byte(MessageType::VideoFrame);
inline constexpr std::uint8_t kAudioBlock = Byte(MessageType::AudioBlock);
inline constexpr std::size_t kCallOfferNameBytes = kCallOfferNameSize;
}  // namespace wire

// The call states as a user sees them.
enum class CallState { Idle, Dialling, AwaitingAnswer, Accepted, Ringing, Established };

using CallTarget = CallAddress;

// Splits an address book entry's address into host and port (ParseCallAddress).
CallTarget SplitAddress(const QString& address);

// Who may ring and whether calls may go unencrypted (the "OnlyKnownCallers" and
// "PlainCallsAllowed" settings).
struct CallPolicy {
    bool onlyKnownCallers = false;
    bool plainCallsAllowed = true;
};

// The caller's name from a CallOffer payload: the bytes up to the first NUL, or all of
// them (at most 256) when there is none.
QString CallerName(std::span<const std::uint8_t> payload);

class CallController {
  public:
    struct Ports {
        ICallNetwork& net;
        ICallView& view;
        StatusTray& status;
        IAddressChooser& chooser;
        IRing& ring;
        IIncomingCall& incoming;
        IMessageBoxes& boxes;
        ITimers& timers;
        IMediaHook& media;
        ICallNotices& notices;
        // Runs a function later on the main thread, after what is already queued.
        std::function<void(std::function<void()>)> post;
        ICallLog& log;
        // The partners' identities; null: none are remembered or checked.
        PartnerIdentities* identities = nullptr;
    };

    // A call refused without ringing.
    struct RefusedCall {
        QString callerName;
        QString reason;
    };

    CallController(Ports ports, std::uint16_t listenPort);

    // The listening port for every return to Idle (the "NetworkPort" setting).
    void SetListenPort(std::uint16_t port) { listenPort_ = port; }
    // Off when the socket layer did not start: the connect command is refused.
    void SetConnectAvailable(bool available) { connectAvailable_ = available; }
    void SetPolicy(CallPolicy policy) { policy_ = policy; }
    const CallPolicy& Policy() const { return policy_; }
    // How long a placed call may ring unanswered, in seconds (the "RingTimeout" setting);
    // 0 rings for ever.
    void SetRingTimeout(std::uint32_t seconds) { ringTimeoutSeconds_ = seconds; }

    void OnConnectCommand();
    // Calls `choice` as the connect command calls the entry chosen from the address book
    // (the call history's "Call back"); only while Idle.
    void PlaceCall(const AddressChoice& choice);
    void OnStopCommand();
    void OnDisconnectCommand();

    void OnNetAccepted(std::uint64_t socket);
    void OnNetAcceptFailed(int error);
    void OnNetConnected(std::uint64_t socket);
    void OnNetConnectFailed(int error);
    // `socket`: the connection whose stream ended (0: unknown, taken as the current one).
    void OnNetLinkClosed(int error, std::uint64_t socket = 0);
    void OnNetMessage(std::uint8_t type, std::span<const std::uint8_t> payload);

    void OnAnswerYes();
    void OnAnswerNo();
    void OnTimer(int id);
    // The incoming call dialog's blink: returns true for the phase of icon 140 (and sets
    // the connected icon), false for icon 139 (and the idle icon).
    bool OnIncomingBlinkTick();

    // Shutdown: ends whatever runs without any further message.
    void Shutdown();

    // How the current or last call travels, for the status line and the statistics view:
    // "encrypted, code ... (name)" or "not encrypted"; empty before the first call.
    const QString& SecurityText() const { return securityText_; }
    const PeerSecurity& Security() const { return security_; }
    // Marks the identity of the call's partner as compared by voice; false without one.
    bool MarkPartnerVerified();
    const std::vector<RefusedCall>& RefusedCalls() const { return refused_; }

    CallState State() const;
    bool Ringing() const { return ringing_; }
    bool Established() const { return established_; }
    unsigned MissedCalls() const { return missedCalls_; }
    ConnectMode Mode() const { return mode_; }

  private:
    // The warning for a failed attempt: the refused or unreachable cases name the address.
    QString ConnectFailedText(int error) const;
    void ToConnectMode();
    // A dial that did not become a call: back to Connect mode, the status line set to
    // `status` for a while (empty: cleared), and listening again; the log is told how it
    // ended.
    void EndDial(const QString& status, CallOutcome outcome);
    // The callee has not answered within the ring time-out.
    void OnRingTimeout();
    void SetMode(ConnectMode mode);
    void SetOptions(bool enabled);
    void SetStatusTimed(const QString& text);
    void EndEstablishedCall();
    void StartListening();
    void DropSilentConnection();
    void OnCallOffer(std::span<const std::uint8_t> payload);
    void OnCallReject();
    void OnCallAccept();
    void BecomeEstablished();
    // The ring, the dialog and the notification of a ringing call end with its answer.
    void StopRinging();
    void Refuse(const QString& callerName, const QString& reason);
    void Ring(const QString& name);
    void OnIncomingIdentityAnswer(unsigned question, std::uint64_t socket, bool yes);
    void AskAboutChangedIdentity(const QString& text);
    void OnIdentityAnswer(unsigned question, bool yes);
    QString Describe(const PeerSecurity& security, const QString& partner) const;

    Ports p_;
    std::uint16_t listenPort_;
    bool connectAvailable_ = true;
    bool calling_ = false;
    bool ringing_ = false;
    bool established_ = false;
    bool linkOpen_ = false;         // a data socket stands (accepted or connected)
    std::uint64_t dataSocket_ = 0;  // the socket of the current or last connection
    QString dialledHost_;  // the host part of the last attempt's address
    unsigned missedCalls_ = 0;
    ConnectMode mode_ = ConnectMode::Connect;
    bool dialStopFace_ = false;       // the dialling blink shows the Stop face
    bool incomingBlinkPhase_ = true;  // not reset between calls

    CallPolicy policy_;
    AddressChoice dialled_;  // the entry of the current outgoing attempt
    PeerSecurity security_;
    QString securityText_;
    // The partner of the current attempt may answer without encryption although its entry
    // knows a key: the user has said so once.
    bool plainAcceptedOnce_ = false;
    unsigned question_ = 0;  // the changed-identity question the next answer belongs to
    bool asking_ = false;
    // A caller whose key differs from the one the entry at its address knows, while the
    // user is asked: that entry and the caller's offer.
    PartnerIdentities::Entry incomingEntry_;
    std::vector<std::uint8_t> incomingOffer_;
    std::vector<RefusedCall> refused_;
    std::uint32_t ringTimeoutSeconds_ = 60;
    QString ringingName_;  // as shown, for the missed calls' tooltip
};

}  // namespace vorma
