// The small interfaces through which the call controller reaches the network, the
// window, the ring, the incoming call dialog, message boxes, timers and the media flow.
// The phone wires real implementations; tests wire fakes.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "net/PeerSecurity.h"
#include "ui/MessageBoxes.h"

namespace vorma {

// The connection manager's operations as the call controller uses them.
class ICallNetwork {
  public:
    virtual ~ICallNetwork() = default;
    virtual bool StartListener(std::uint16_t port) = 0;
    virtual bool StopListener() = 0;
    virtual bool StartConnect(const std::string& host, std::uint16_t port) = 0;
    virtual bool StopConnect() = 0;
    // Takes the socket of a NetAccepted or NetConnected as the data socket; false when the
    // network no longer holds that socket (or cannot serve it).
    virtual bool SetDataSocket(std::uint64_t socket) = 0;
    virtual bool StartReceiver() = 0;
    virtual bool StopReceiver() = 0;
    virtual bool CloseDataSocket() = 0;
    virtual bool SendCallOffer() = 0;
    virtual bool SendCallReject() = 0;
    virtual bool SendCallAccept() = 0;
    virtual bool SendMediaParameters() = 0;
    // Media are sent only while this is set.
    virtual void SetEstablished(bool established) = 0;
    // Adds received bytes (headers included) to the traffic counters.
    virtual void AddReceived(std::uint32_t total, std::uint32_t audio, std::uint32_t video) = 0;
    // Whether the data connection is encrypted, and the partner's key (see
    // ConnectionManager::DataSecurity). A network without TLS: never encrypted.
    virtual PeerSecurity DataSecurity() { return {}; }
    // The numeric address of the connected peer ("192.0.2.5", "[2001:db8::5]"); empty
    // without a connection.
    virtual std::string PeerAddress() const = 0;
};

// How a call ended, for the call log.
enum class CallOutcome { Answered, Rejected, Missed, Failed };
enum class CallDirection { Incoming, Outgoing };

// The call log as the call controller tells it: a call begins (placed or ringing), is
// answered, and ends; every call that began ends exactly once.
class ICallLog {
  public:
    virtual ~ICallLog() = default;
    // `name` as the caller sent it or the user chose it; `address` as dialled, or the
    // caller's numeric address.
    virtual void CallBegan(CallDirection direction, const QString& name,
                           const QString& address) = 0;
    virtual void CallAnswered() = 0;
    virtual void CallEnded(CallOutcome outcome) = 0;
};

// The connect button's three modes: each is a command, a bitmap and a tooltip (the
// button's faces in ButtonTable, in this order).
enum class ConnectMode { Connect, Stop, Disconnect };

// The main window as the call controller drives it.
class ICallView {
  public:
    virtual ~ICallView() = default;
    // Command, bitmap and tooltip of the connect button; repaints it.
    virtual void SetConnectMode(ConnectMode mode) = 0;
    // The dialling blink: the connect button shows the face of its Stop mode (true) or
    // of its Connect mode (false); repaints it.
    virtual void ShowDialBlink(bool stopFace) = 0;
    virtual void SetConnectEnabled(bool enabled) = 0;
    virtual void SetOptionsEnabled(bool enabled) = 0;
    // Restore if minimised, show if hidden, raise and activate.
    virtual void BringForward() = 0;
};

// An address book entry as the connect command receives it.
struct AddressChoice {
    QString name;
    QString address;  // "host" or "host:port"
};

// Lets the user pick whom to call; nothing when the user cancels.
class IAddressChooser {
  public:
    virtual ~IAddressChooser() = default;
    virtual std::optional<AddressChoice> ChooseAddress() = 0;
};

// The ring: starts looping at once, stops at once.
class IRing {
  public:
    virtual ~IRing() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

// The incoming call dialog. Its answer comes back as the controller's AnswerYes or
// AnswerNo, posted after the dialog has closed itself.
class IIncomingCall {
  public:
    virtual ~IIncomingCall() = default;
    // `identity` says whether the call is encrypted and who holds the caller's key.
    virtual void Open(const QString& callerName, const QString& identity) = 0;
    // Destroys the dialog if it is open, without an answer.
    virtual void Close() = 0;
};

// The desktop's notifications about calls, beside the dialog and the ring.
class ICallNotices {
  public:
    virtual ~ICallNotices() = default;
    // A call rings: a notification that can answer or reject it.
    virtual void Ringing(const QString& callerName) = 0;
    // The ringing call was answered or rejected: its notification is withdrawn.
    virtual void RingingEnded() = 0;
    // The caller hung up before an answer: the ringing notification is withdrawn and a
    // missed-call notification is shown.
    virtual void Missed(const QString& callerName) = 0;
    // A call was refused without ringing (the caller's identity was unknown or changed).
    virtual void Refused(const QString& callerName, const QString& reason) = 0;
};

// The main window's numbered timers.
class ITimers {
  public:
    virtual ~ITimers() = default;
    virtual void Start(int id, int periodMs) = 0;
    virtual void Kill(int id) = 0;
};

// Where the media flow plugs into a call. Media messages reach it only while the call
// is established.
class IMediaHook {
  public:
    virtual ~IMediaHook() = default;
    virtual void StartMedia() = 0;
    virtual void StopMedia() = 0;
    virtual void ClosePartnerView() = 0;
    virtual void ResetStatistics() = 0;
    virtual void StatisticsTick() = 0;
    virtual void OnMediaMessage(std::uint8_t type, std::span<const std::uint8_t> payload) = 0;
};

// Stand-ins for parts a phone may lack: no address book (the connect command does
// nothing) and calls without media.
class NoAddressChooser final : public IAddressChooser {
  public:
    std::optional<AddressChoice> ChooseAddress() override { return std::nullopt; }
};

class NoCallLog final : public ICallLog {
  public:
    void CallBegan(CallDirection, const QString&, const QString&) override {}
    void CallAnswered() override {}
    void CallEnded(CallOutcome) override {}
};

class NoMedia final : public IMediaHook {
  public:
    void StartMedia() override {}
    void StopMedia() override {}
    void ClosePartnerView() override {}
    void ResetStatistics() override {}
    void StatisticsTick() override {}
    void OnMediaMessage(std::uint8_t, std::span<const std::uint8_t>) override {}
};

}  // namespace vorma
