/*
 * Runs one call at a time, outgoing or incoming, as a state machine driven by user commands,
 * network events and timers. The state is not stored but derived from a few flags, and handlers
 * test it first, so a late event finds nothing to do. An outgoing call goes from PlaceCall through
 * OnNetConnected, which checks the partner's identity, to OnCallAccept; an incoming one from
 * OnNetAccepted through OnCallOffer and Ring to OnAnswerYes. Both meet in BecomeEstablished. The
 * listener is stopped while a call or an attempt holds the phone, and the ways back to Idle start
 * it again, except Shutdown.
 */
#include "app/call/CallController.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/call/LogLines.h"
#include "app/call/PeerName.h"
#include "net/ConnectionManager.h"
#include "net/HappyEyeballs.h"

namespace vorma {

namespace {

constexpr auto kHeaderBytes = static_cast<std::uint32_t>(kMessageHeaderSize);

QString Capitalised(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

QString Code(const Fingerprint& fingerprint) {
    return QString::fromLatin1(ShortCode(fingerprint).c_str());
}

}  // namespace

CallTarget SplitAddress(const QString& address) {
    return ParseCallAddress(address.toUtf8().toStdString());
}

// The name ends at the first NUL or, without one, at the end of the field or of the payload,
// whichever comes first, so a short or unterminated offer is never read past its end. The bytes
// "Ann", NUL, "x" have the NUL at offset 3 and give "Ann". An empty payload returns early with an
// empty name.
QString CallerName(std::span<const std::uint8_t> payload) {
    const std::size_t limit = std::min(payload.size(), wire::kCallOfferNameBytes);
    if (limit == 0) return QString();
    const auto* begin = reinterpret_cast<const char*>(payload.data());
    const auto* nul = static_cast<const char*>(std::memchr(begin, 0, limit));
    const std::size_t length = nul ? static_cast<std::size_t>(nul - begin) : limit;
    return QString::fromUtf8(begin, static_cast<qsizetype>(length));
}

CallController::CallController(Ports ports, std::uint16_t listenPort)
    : p_(std::move(ports)), listenPort_(listenPort) {}

// The order of the tests matters, because linkOpen_ is also true while ringing and in an
// established call. An open link with no other flag is a caller that has connected but does not
// ring yet. For an outgoing call, calling_ alone means Dialling, and once OnNetConnected sets
// linkOpen_ the same call reads AwaitingAnswer.
CallState CallController::State() const {
    if (established_) return CallState::Established;
    if (ringing_) return CallState::Ringing;
    if (calling_) return linkOpen_ ? CallState::AwaitingAnswer : CallState::Dialling;
    return linkOpen_ ? CallState::Accepted : CallState::Idle;
}

void CallController::SetMode(ConnectMode mode) {
    mode_ = mode;
    dialStopFace_ = mode == ConnectMode::Stop;
    p_.view.SetConnectMode(mode);
}

void CallController::ToConnectMode() {
    SetMode(ConnectMode::Connect);
    p_.status.SetIcon(TrayIcon::Idle);
}

void CallController::SetOptions(bool enabled) {
    p_.view.SetOptionsEnabled(enabled);
}

void CallController::SetStatusTimed(const QString& text) {
    p_.status.SetStatus(text);
    p_.timers.Start(timer::kStatusClear, timer::kStatusClearMs);
}

void CallController::StartListening() {
    if (p_.net.StartListener(listenPort_))
        qCInfo(lcCall) << "listening on port" << listenPort_;
    else
        qCWarning(lcCall) << "cannot listen on port" << listenPort_;
}

void CallController::OnConnectCommand() {
    if (State() != CallState::Idle || !connectAvailable_) return;
    const std::optional<AddressChoice> choice = p_.chooser.ChooseAddress();
    // Choosing may run a dialog, and with it the event loop: someone may have called us
    // meanwhile.
    if (!choice) return;
    PlaceCall(*choice);
}

void CallController::PlaceCall(const AddressChoice& choice) {
    // Tested again because the state may have changed while the address was being chosen; a call
    // that came in meanwhile wins and this one is dropped without a trace.
    if (State() != CallState::Idle || !connectAvailable_) return;
    SetOptions(false);
    SetMode(ConnectMode::Stop);
    p_.status.SetIcon(TrayIcon::None);
    p_.timers.Start(timer::kConnectBlink, timer::kConnectBlinkMs);
    const CallTarget target = SplitAddress(choice.address);
    dialled_ = choice;
    // Consent to an unencrypted partner counts for one call. The second dial after a question does
    // not pass through here, so it keeps the consent.
    plainAcceptedOnce_ = false;
    asking_ = false;
    security_ = {};
    securityText_.clear();
    dialledHost_ = QString::fromStdString(target.host);
    missedCalls_ = 0;
    p_.status.SetStatus(QStringLiteral("Connecting to %1..").arg(choice.name));
    qCInfo(lcCall).noquote() << "calling" << choice.address;
    p_.net.StopListener();
    if (!target.valid) {
        // The failure has to be handled after calling_ is set below. Handled at once, it would
        // find State() still Idle, return, and leave the attempt without an end.
        p_.post([this] { OnNetConnectFailed(kConnectBadAddress); });
    } else if (!p_.net.StartConnect(target.host, target.port)) {
        p_.post([this] { OnNetConnectFailed(0); });
    }
    calling_ = true;
    p_.log.CallBegan(CallDirection::Outgoing, choice.name, choice.address);
}

void CallController::OnNetConnected(std::uint64_t socket) {
    // While the identity question is open, calling_ is set and the link is not, so State() still
    // reads Dialling. Only asking_ keeps a late event of the stopped connection from carrying on
    // with the call.
    if (State() != CallState::Dialling || asking_) return;
    // Kept so that OnNetLinkClosed can tell this connection from an earlier one.
    dataSocket_ = socket;
    p_.net.SetDataSocket(socket);
    security_ = p_.net.DataSecurity();
    if (p_.identities) {
        const std::string address = dialled_.address.toStdString();
        const std::string name = dialled_.name.toStdString();
        if (security_.encrypted) {
            switch (p_.identities->Check(address, name, security_.fingerprint)) {
                case PartnerIdentities::Trust::Changed:
                    // Nothing is sent to a stranger: the connection ends before the offer.
                    p_.net.StopConnect();
                    AskAboutChangedIdentity(
                        QStringLiteral("The identity of %1 has changed since the last call: its "
                                       "code is now %2. Someone may be posing as %1. Continue?")
                            .arg(dialled_.name, Code(security_.fingerprint)));
                    return;
                // A partner without a recorded identity is accepted on first contact and
                // remembered, so that later calls have a fingerprint to compare with.
                case PartnerIdentities::Trust::New:
                    p_.identities->Remember(address, name, security_.fingerprint);
                    p_.identities->Save();
                    break;
                default:
                    break;
            }
        } else if (p_.identities->HasIdentity(address, name) && !plainAcceptedOnce_) {
            // An identity is on record, yet this connection is plain. After a yes,
            // plainAcceptedOnce_ lets the next connection of the same call pass the test above
            // instead of asking again.
            p_.net.StopConnect();
            AskAboutChangedIdentity(
                QStringLiteral("The identity of %1 has changed: the partner now answers without "
                               "encryption, and no one can tell who it is. Continue?")
                    .arg(dialled_.name));
            return;
        }
    }
    securityText_ =
        Describe(security_, security_.encrypted && p_.identities ? dialled_.name : QString());
    // Set before the receiver starts and the offer goes out: OnCallAccept and OnCallReject ignore
    // an answer unless State() is AwaitingAnswer.
    linkOpen_ = true;
    p_.net.StartReceiver();
    p_.net.SendCallOffer();
    p_.status.SetStatus(QStringLiteral("Wait for response.."));
    // Zero means no limit. The cap of one day keeps the product inside an int: 86,400 seconds give
    // 86,400,000 ms, while an uncapped 3,000,000 seconds would give 3,000,000,000, more than a
    // 32-bit int holds.
    if (ringTimeoutSeconds_ > 0)
        p_.timers.Start(
            timer::kRingTimeout,
            static_cast<int>(std::min<std::uint32_t>(ringTimeoutSeconds_, 24 * 3600) * 1000));
}

QString CallController::ConnectFailedText(int error) const {
    const QString head = QStringLiteral("Connect to remote client failed,\n");
    if (error == kConnectBadAddress)
        return head + QStringLiteral("\"%1\" is not a valid address").arg(dialled_.address);
    if (error == kConnectUnknownName)
        return head + QStringLiteral("no computer is known by the name \"%1\"").arg(dialledHost_);
    if (IsNoRouteError(error))
        return head +
               QStringLiteral("there is no route to \"%1\" from this network").arg(dialled_.address);
    return head + QStringLiteral("possible address is incorrect");
}

// Each question takes a new number, which its answer brings back. If the call ends and a later one
// asks again, an answer to the old box carries the smaller number and is ignored, even though
// asking_ is true once more.
void CallController::AskAboutChangedIdentity(const QString& text) {
    asking_ = true;
    const unsigned question = ++question_;
    p_.status.SetStatus(QStringLiteral("The identity of %1 has changed").arg(dialled_.name));
    p_.boxes.AskYesNo(text, [this, question](bool yes) { OnIdentityAnswer(question, yes); });
}

// The connection was closed before the question was put, so a yes has to dial again. What the user
// accepted is stored first, as the fingerprint or as plainAcceptedOnce_; otherwise the new
// connection would raise the same question. A no ends the attempt just as the stop command does.
void CallController::OnIdentityAnswer(unsigned question, bool yes) {
    if (!asking_ || question != question_) return;
    asking_ = false;
    if (!calling_) return;
    if (!yes) return OnStopCommand();
    if (security_.encrypted) {
        if (p_.identities) {
            p_.identities->Remember(dialled_.address.toStdString(), dialled_.name.toStdString(),
                                    security_.fingerprint);
            p_.identities->Save();
        }
    } else {
        plainAcceptedOnce_ = true;
    }
    // Dial again: the partner now shows what the user has accepted, or is asked about.
    p_.status.SetStatus(QStringLiteral("Connecting to %1..").arg(dialled_.name));
    // The address needs no validity test here, since the question only arises after a connection
    // to it was made.
    const CallTarget target = SplitAddress(dialled_.address);
    if (!p_.net.StartConnect(target.host, target.port)) p_.post([this] { OnNetConnectFailed(0); });
}

// Gives "not encrypted", "encrypted, code X (unknown identity)" when no partner name is passed, or
// "encrypted, code X (Ann, verified)", where the last word depends on the stored mark for the
// fingerprint.
QString CallController::Describe(const PeerSecurity& security, const QString& partner) const {
    if (!security.encrypted) return QStringLiteral("not encrypted");
    QString text = QStringLiteral("encrypted, code %1").arg(Code(security.fingerprint));
    if (partner.isEmpty()) return text + QStringLiteral(" (unknown identity)");
    const bool verified = p_.identities && p_.identities->IsVerified(security.fingerprint);
    // Both values go into one arg() call, which replaces the markers in a single pass. With two
    // chained calls, a partner name containing "%2" would itself be filled in.
    return text + QStringLiteral(" (%1%2)").arg(
                      partner, verified ? QStringLiteral(", verified") : QString());
}

// Returns false and changes nothing for a plain connection, without an identity store, or when the
// store does not take the mark. On success the text is rebuilt from all names stored for the
// fingerprint, so it can list more than the one that was dialled.
bool CallController::MarkPartnerVerified() {
    if (!security_.encrypted || !p_.identities ||
        !p_.identities->MarkVerified(security_.fingerprint))
        return false;
    p_.identities->Save();
    const auto names = p_.identities->NamesOf(security_.fingerprint);
    QStringList list;
    for (const auto& n : names) list << QString::fromStdString(n);
    securityText_ = Describe(security_, list.join(QStringLiteral(", ")));
    return true;
}

void CallController::OnNetConnectFailed(int error) {
    // With a question open the connection was stopped on purpose, so a failure reported then must
    // not end the attempt.
    if (State() != CallState::Dialling || asking_) return;
    qCInfo(lcCall) << "call ended: the connection could not be made";
    // Ended before the box is shown, so the phone is back in Connect mode and has asked for its
    // listener again while the user reads. dialled_ is left as it was, and ConnectFailedText still
    // needs it.
    EndDial(QString(), CallOutcome::Failed);
    if (error == kErrorPartnerNotEncrypted)
        p_.boxes.Show(BoxIcon::Warning,
                      QStringLiteral("Connect to remote client failed,\nthe partner's phone does "
                                     "not encrypt calls and plain calls are not allowed"));
    else
        p_.boxes.Show(BoxIcon::Warning, ConnectFailedText(error));
}

// The common end of an outgoing attempt that was not answered. The link must be closed and
// linkOpen_ false before this runs: with calling_ cleared, a linkOpen_ left true would make
// State() read Accepted instead of Idle, and the next call could not be placed.
void CallController::EndDial(const QString& status, CallOutcome outcome) {
    calling_ = false;
    asking_ = false;  // a later answer to the identity question finds nothing to do
    p_.timers.Kill(timer::kConnectBlink);
    p_.timers.Kill(timer::kRingTimeout);
    p_.log.CallEnded(outcome);
    ToConnectMode();
    SetOptions(true);
    if (status.isEmpty())
        p_.status.ClearStatus();
    else
        SetStatusTimed(status);
    StartListening();
}

void CallController::OnStopCommand() {
    // calling_ covers dialling, an open identity question and waiting for the answer, so the user
    // can stop in all three.
    if (!calling_) return;
    // Also closes a connection that already stands, so the callee sees it end.
    p_.net.StopConnect();
    linkOpen_ = false;
    qCInfo(lcCall) << "call ended: stopped by the user";
    EndDial(QStringLiteral("Connection stopped"), CallOutcome::Missed);
}

void CallController::OnNetAccepted(std::uint64_t socket) {
    if (State() != CallState::Idle) return;
    // A connection the network has closed already cannot be answered; its listener has
    // ended, so listen again.
    if (!p_.net.SetDataSocket(socket)) {
        StartListening();
        return;
    }
    dataSocket_ = socket;
    // From here State() is Accepted, which blocks PlaceCall and further accepted connections. The
    // kOfferWait timer started below limits how long a caller can hold the phone this way without
    // making an offer.
    linkOpen_ = true;
    asking_ = false;  // a question about an earlier caller's key finds nothing to do
    p_.net.StartReceiver();
    p_.net.StopConnect();
    p_.net.StopListener();
    p_.status.SetStatus(QStringLiteral("Accepted connection.."));
    p_.timers.Start(timer::kOfferWait, timer::kOfferWaitMs);
}

// The listener has ended; it comes back with the next return to Idle.
void CallController::OnNetAcceptFailed(int) {}

// Decides whether an offer rings. The checks run from strict to mild: a plain call the policy
// forbids is refused, then an unknown caller if only known ones may ring, then the user is asked
// about a known address with an unknown key. What passes all three rings at once.
void CallController::OnCallOffer(std::span<const std::uint8_t> payload) {
    if (State() != CallState::Accepted) return;
    // The wait must end here, because State() stays Accepted while the user is asked about the
    // key, and the timer would drop the caller in the middle of the question.
    p_.timers.Kill(timer::kOfferWait);
    // The name is the caller's to choose: shown isolated, so it cannot turn our words.
    const QString name = ShownPeerName(CallerName(payload));
    security_ = p_.net.DataSecurity();
    QStringList known;
    if (security_.encrypted && p_.identities) {
        for (const auto& n : p_.identities->NamesOf(security_.fingerprint))
            known << QString::fromStdString(n);
    }
    // Runs before Refuse, which writes the matching CallEnded. The history gets the name as sent,
    // not the isolated form made for display. When the user is asked first,
    // OnIncomingIdentityAnswer begins the entry instead.
    const auto logBegan = [&] {
        p_.log.CallBegan(CallDirection::Incoming, CallerName(payload),
                         QString::fromStdString(p_.net.PeerAddress()));
    };
    if (!security_.encrypted && !policy_.plainCallsAllowed) {
        logBegan();
        return Refuse(name, QStringLiteral("not encrypted"));
    }
    // The list of known names is filled only for encrypted calls, so this policy also turns away
    // plain callers, even where plain calls are allowed.
    if (policy_.onlyKnownCallers && known.isEmpty()) {
        logBegan();
        return Refuse(name, QStringLiteral("unknown identity"));
    }
    // An unknown key from the address of an entry that knows another one: the entry's
    // partner may have a new key, or someone else calls from there. The phone rings only
    // once the user has said so.
    if (security_.encrypted && known.isEmpty() && p_.identities) {
        const std::string from = p_.net.PeerAddress();
        for (const PartnerIdentities::Entry& e : p_.identities->Entries()) {
            if (from.empty() || SplitAddress(QString::fromStdString(e.address)).host != from)
                continue;
            // Entry and payload are copied because the answer comes later: the span does not own
            // its bytes, and the store may have changed by then. The first entry whose host
            // matches is the one asked about, whatever port its address names.
            incomingEntry_ = e;
            incomingOffer_.assign(payload.begin(), payload.end());
            asking_ = true;
            // The number and the socket together tie the answer to this caller. If it hangs up and
            // another connects while the box is open, the answer no longer fits and is dropped.
            const unsigned question = ++question_;
            const QString entry = QString::fromStdString(e.name);
            p_.status.SetStatus(QStringLiteral("The identity of %1 has changed").arg(entry));
            p_.boxes.AskYesNo(
                QStringLiteral("The identity of %1 has changed: a call comes from its address "
                               "with the code %2, which is not the one known for %1. Someone "
                               "may be posing as %1. Continue?")
                    .arg(entry, Code(security_.fingerprint)),
                [this, question, socket = dataSocket_](bool yes) {
                    OnIncomingIdentityAnswer(question, socket, yes);
                });
            return;
        }
    }
    securityText_ = Describe(security_, known.join(QStringLiteral(", ")));
    Ring(name);
    logBegan();
}

void CallController::OnIncomingIdentityAnswer(unsigned question, std::uint64_t socket, bool yes) {
    // The caller may have given up meanwhile, or another call come.
    if (!asking_ || question != question_ || socket != dataSocket_ ||
        State() != CallState::Accepted)
        return;
    asking_ = false;
    const QString name = ShownPeerName(CallerName(incomingOffer_));
    p_.log.CallBegan(CallDirection::Incoming, CallerName(incomingOffer_),
                     QString::fromStdString(p_.net.PeerAddress()));
    if (!yes) return Refuse(name, QStringLiteral("changed identity"));
    // Stores the new key under the entry's own address and name, so that the partner's next call
    // can be recognised by its key. The store needs no null test, as the question is only asked
    // when there is one.
    p_.identities->Remember(incomingEntry_.address, incomingEntry_.name, security_.fingerprint);
    p_.identities->Save();
    securityText_ = Describe(security_, QString::fromStdString(incomingEntry_.name));
    Ring(name);
}

// securityText_ must already describe this caller, because the dialog shows it. Once ringing_ is
// set, OnAnswerYes, OnAnswerNo or OnNetLinkClosed decides how the ringing ends, and ringingName_
// is kept for the missed-call notice.
void CallController::Ring(const QString& name) {
    const QString text = QStringLiteral("Connection from %1").arg(name);
    p_.view.BringForward();
    p_.status.SetStatus(text);
    p_.ring.Start();
    p_.incoming.Open(name, Capitalised(securityText_));
    p_.notices.Ringing(name);
    qCInfo(lcCall) << "incoming call";
    ringing_ = true;
    ringingName_ = name;
}

// Refused without ringing: the caller hears a rejection, the user sees the count, the
// notification and the call history's entry.
void CallController::Refuse(const QString& callerName, const QString& reason) {
    p_.log.CallEnded(CallOutcome::Rejected);
    // Sent while the socket is still open, as the caller could not get it afterwards. The receiver
    // stops before the socket closes, in the same order as in OnAnswerNo.
    p_.net.SendCallReject();
    p_.net.StopReceiver();
    p_.net.CloseDataSocket();
    linkOpen_ = false;
    refused_.push_back({callerName, reason});
    p_.status.SetStatus(QStringLiteral("Refused calls: %1").arg(refused_.size()));
    p_.notices.Refused(callerName, reason);
    qCInfo(lcCall).noquote() << "call refused:" << reason;
    StartListening();
}

void CallController::StopRinging() {
    // Cleared first, so that an answer raised by closing the dialog finds ringing_ false and does
    // nothing.
    ringing_ = false;
    p_.ring.Stop();
    // An answer from the notification leaves the dialog open; one from the dialog has
    // closed it already.
    p_.incoming.Close();
    p_.notices.RingingEnded();
}

void CallController::OnAnswerYes() {
    if (!ringing_) return;
    qCInfo(lcCall) << "call accepted";
    StopRinging();
    p_.net.SendCallAccept();
    p_.log.CallAnswered();
    missedCalls_ = 0;
    // No new text is set here. When the timer fires the call is established, and OnTimer replaces
    // the ringing text with the line on how the call is secured.
    p_.timers.Start(timer::kStatusClear, timer::kStatusClearMs);
    SetOptions(false);
    SetMode(ConnectMode::Disconnect);
    p_.status.SetIcon(TrayIcon::Connected);
    BecomeEstablished();
}

void CallController::OnAnswerNo() {
    if (!ringing_) return;
    qCInfo(lcCall) << "call ended: rejected by the user";
    StopRinging();
    p_.net.SendCallReject();
    p_.log.CallEnded(CallOutcome::Rejected);
    // Stopped first so that closing the socket brings no NetLinkClosed.
    p_.net.StopReceiver();
    missedCalls_ = 0;
    SetStatusTimed(QStringLiteral("Connection rejected"));
    p_.status.SetIcon(TrayIcon::Idle);
    p_.net.CloseDataSocket();
    linkOpen_ = false;
    StartListening();
}

void CallController::OnCallReject() {
    if (State() != CallState::AwaitingAnswer) return;
    p_.net.CloseDataSocket();
    linkOpen_ = false;
    qCInfo(lcCall) << "call ended: rejected by the callee";
    EndDial(QStringLiteral("Connection rejected"), CallOutcome::Rejected);
}

void CallController::OnCallAccept() {
    if (State() != CallState::AwaitingAnswer) return;
    // The attempt is over but the link stays open, so linkOpen_ is left true for the established
    // call.
    calling_ = false;
    p_.timers.Kill(timer::kConnectBlink);
    p_.timers.Kill(timer::kRingTimeout);
    p_.log.CallAnswered();
    SetMode(ConnectMode::Disconnect);
    p_.status.SetIcon(TrayIcon::Connected);
    SetStatusTimed(QStringLiteral("Connection established"));
    qCInfo(lcCall) << "call accepted by the callee";
    BecomeEstablished();
}

// Entered from both directions with the link open. Media that arrives before established_ is set
// is counted by OnNetMessage but not played, so nothing reaches the media side before StartMedia
// has returned.
void CallController::BecomeEstablished() {
    p_.media.StartMedia();
    established_ = true;
    p_.net.SetEstablished(true);
    p_.timers.Start(timer::kStatistics, timer::kStatisticsMs);
    p_.net.SendMediaParameters();
}

// The caller closes the socket and clears linkOpen_ beforehand, so State() reads Idle as soon as
// established_ falls, and starts the listener again afterwards.
void CallController::EndEstablishedCall() {
    p_.log.CallEnded(CallOutcome::Answered);
    // Over before anything is stopped: stopping real sound devices runs the event loop, and
    // the closed link's own notice, handled in there, must find the call ended.
    established_ = false;
    p_.net.SetEstablished(false);
    p_.media.ClosePartnerView();
    SetMode(ConnectMode::Connect);
    p_.status.SetIcon(TrayIcon::Idle);
    SetOptions(true);
    p_.media.StopMedia();
    p_.timers.Kill(timer::kStatistics);
    p_.media.ResetStatistics();
}

void CallController::OnDisconnectCommand() {
    if (!established_) return;
    qCInfo(lcCall) << "call ended: hung up by the user";
    calling_ = false;
    p_.net.CloseDataSocket();
    linkOpen_ = false;
    EndEstablishedCall();
    StartListening();
}

// What a closed link means depends on the state: a missed call while ringing, a lost connection
// once established, no response while waiting for the answer, and only a return to listening for a
// caller that never rang. A socket of 0 names no particular connection and is taken as the current
// one.
void CallController::OnNetLinkClosed(int, std::uint64_t socket) {
    // The end of an earlier connection, whose receiver was slow to see it: the call it
    // belonged to is over already.
    if (socket != 0 && socket != dataSocket_) return;
    if (ringing_) {
        // Does the work of StopRinging itself, because the notification has to report a missed
        // call rather than the plain end of the ringing.
        ringing_ = false;
        p_.ring.Stop();
        p_.incoming.Close();
        p_.notices.Missed(ringingName_);
        qCInfo(lcCall) << "call ended: missed, the caller hung up";
        p_.log.CallEnded(CallOutcome::Missed);
        p_.status.SetIcon(TrayIcon::Idle);
        p_.net.CloseDataSocket();
        linkOpen_ = false;
        StartListening();
        // The count grows until the user answers, rejects or places a call. After two missed calls
        // in a row the line reads "Missing calls: 2", with the latest caller below it.
        ++missedCalls_;
        p_.status.SetStatus(QStringLiteral("Missing calls: %1").arg(missedCalls_),
                            QStringLiteral("Last call from %1").arg(ringingName_));
        return;
    }
    if (established_) {
        p_.net.CloseDataSocket();
        linkOpen_ = false;
        EndEstablishedCall();
        // Set after established_ has fallen, so the timer later clears the line instead of showing
        // the security text of the ended call.
        SetStatusTimed(QStringLiteral("Connection lost"));
        qCInfo(lcCall) << "call ended: the connection was lost or the partner hung up";
        StartListening();
        return;
    }
    // While dialling no receiver of this attempt exists yet: the notice belongs to an
    // earlier connection and must not end the new attempt.
    if (State() == CallState::Dialling) return;
    // A caller that gives up while the user is asked about its key: the answer finds
    // nothing to do.
    if (!calling_) asking_ = false;
    p_.net.CloseDataSocket();
    linkOpen_ = false;
    // No CallEnded is written here: an incoming call gets its history entry only when it rings or
    // is refused, and this one did neither.
    if (!calling_) {
        StartListening();
        return;
    }
    p_.net.StopConnect();
    qCInfo(lcCall) << "call ended: no response";
    EndDial(QStringLiteral("No response"), CallOutcome::Missed);
}

void CallController::OnRingTimeout() {
    // The answer may have arrived just before the timer fired; the call is then established and
    // must go on.
    if (State() != CallState::AwaitingAnswer) return;
    // As when the callee closes the connection unanswered.
    p_.net.StopConnect();
    p_.net.CloseDataSocket();
    linkOpen_ = false;
    qCInfo(lcCall) << "call ended: not answered in time";
    EndDial(QStringLiteral("No response"), CallOutcome::Missed);
}

void CallController::OnNetMessage(std::uint8_t type, std::span<const std::uint8_t> payload) {
    // Traffic is counted with the message header. AddReceived takes the total first, then the
    // audio and the video share, so an audio block adds to the first two and a video frame to the
    // first and third.
    const auto bytes = static_cast<std::uint32_t>(payload.size()) + kHeaderBytes;
    switch (type) {
        case wire::kCallOffer:
            p_.net.AddReceived(bytes, 0, 0);
            OnCallOffer(payload);
            return;
        case wire::kCallReject:
            OnCallReject();
            return;
        case wire::kCallAccept:
            OnCallAccept();
            return;
        case wire::kMediaParameters:
            p_.net.AddReceived(bytes, 0, 0);
            break;
        case wire::kVideoFrame:
            p_.net.AddReceived(bytes, 0, bytes);
            break;
        case wire::kAudioBlock:
            p_.net.AddReceived(bytes, bytes, 0);
            break;
        default:
            return;
    }
    // Media before the call is accepted is counted and dropped: a caller whose offer was
    // never accepted must not open the partner view or reach the speakers.
    if (established_) p_.media.OnMediaMessage(type, payload);
}

// kStatusClear, kRingTimeout and kOfferWait are killed at their first tick and so act once.
// kConnectBlink and kStatistics keep ticking until the attempt or the call ends.
void CallController::OnTimer(int id) {
    switch (id) {
        case timer::kConnectBlink:
            if (!calling_) return;
            // Flipped before it is shown. PlaceCall leaves the face true with no icon, so the
            // first tick makes it false and shows the idle icon, and the second takes the icon
            // away again.
            dialStopFace_ = !dialStopFace_;
            p_.status.SetIcon(dialStopFace_ ? TrayIcon::None : TrayIcon::Idle);
            p_.view.ShowDialBlink(dialStopFace_);
            return;
        case timer::kStatusClear:
            // While a call runs, the status line keeps saying how it travels.
            if (established_ && !securityText_.isEmpty())
                p_.status.SetStatus(Capitalised(securityText_));
            else
                p_.status.ClearStatus();
            p_.timers.Kill(timer::kStatusClear);
            return;
        case timer::kStatistics:
            if (established_) p_.media.StatisticsTick();
            return;
        case timer::kRingTimeout:
            p_.timers.Kill(timer::kRingTimeout);
            OnRingTimeout();
            return;
        case timer::kOfferWait:
            p_.timers.Kill(timer::kOfferWait);
            if (State() == CallState::Accepted) DropSilentConnection();
            return;
        default:
            return;
    }
}

// A peer that connects and never offers a call would otherwise keep the phone from
// listening, and from calling out, for as long as it holds the connection.
void CallController::DropSilentConnection() {
    // Stopped first so that closing the socket brings no NetLinkClosed.
    p_.net.StopReceiver();
    p_.net.CloseDataSocket();
    linkOpen_ = false;
    p_.status.ClearStatus();
    StartListening();
}

bool CallController::OnIncomingBlinkTick() {
    // The phase just shown is returned, not the next one, so the caller can draw its own blinking
    // in step with the icon.
    const bool phase = incomingBlinkPhase_;
    incomingBlinkPhase_ = !incomingBlinkPhase_;
    p_.status.SetIcon(phase ? TrayIcon::Connected : TrayIcon::Idle);
    return phase;
}

// The history entry comes first, because the flags that choose its outcome are cleared further
// down. They stay set until the media and the ringing have been stopped, since those steps test
// them. Unlike the other ends of a call, this one does not start the listener again.
void CallController::Shutdown() {
    // A call that runs as the phone ends is over too.
    if (established_)
        p_.log.CallEnded(CallOutcome::Answered);
    else if (ringing_ || calling_)
        p_.log.CallEnded(CallOutcome::Missed);
    p_.net.CloseDataSocket();
    linkOpen_ = false;
    if (established_) p_.timers.Kill(timer::kStatistics);
    if (established_) p_.media.StopMedia();
    p_.timers.Kill(timer::kConnectBlink);
    p_.timers.Kill(timer::kOfferWait);
    p_.timers.Kill(timer::kRingTimeout);
    p_.media.ClosePartnerView();
    if (ringing_) StopRinging();
    calling_ = ringing_ = established_ = false;
    asking_ = false;
    p_.net.SetEstablished(false);
}

}  // namespace vorma
