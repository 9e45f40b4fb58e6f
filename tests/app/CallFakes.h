// Small fakes of the call controller's surroundings: they record what the controller
// asks for, so tests can check the effects of each input.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/call/CallController.h"
#include "app/call/CallNotifier.h"
#include "app/call/CallPorts.h"
#include "app/call/StatusTray.h"
#include "app/mainwindow/ButtonTable.h"
#include "tests/ui/FakeMessageBoxes.h"

namespace vorma::test {

// Commands go into the log as text in call order and nothing touches a socket. SetEstablished and
// AddReceived only change fields, so they leave no trace in the log.
struct FakeNet : ICallNetwork {
    std::string peerAddress = "192.0.2.7";
    std::string PeerAddress() const override { return peerAddress; }
    std::vector<std::string> log;
    // Set one of these two results to false to play a failing network; the other logged commands
    // succeed regardless.
    bool startConnectResult = true;
    bool setDataSocketResult = true;
    bool established = false;
    std::uint32_t receivedTotal = 0, receivedAudio = 0, receivedVideo = 0;

    bool StartListener(std::uint16_t port) override {
        return Log("StartListener " + std::to_string(port));
    }
    bool StopListener() override { return Log("StopListener"); }
    bool StartConnect(const std::string& host, std::uint16_t port) override {
        // Logged before the result is returned, so an attempt set up to fail can still be seen in
        // the log.
        Log("StartConnect " + host + " " + std::to_string(port));
        return startConnectResult;
    }
    bool StopConnect() override { return Log("StopConnect"); }
    bool SetDataSocket(std::uint64_t socket) override {
        Log("SetDataSocket " + std::to_string(socket));
        return setDataSocketResult;
    }
    bool StartReceiver() override { return Log("StartReceiver"); }
    bool StopReceiver() override { return Log("StopReceiver"); }
    bool CloseDataSocket() override { return Log("CloseDataSocket"); }
    bool SendCallOffer() override { return Log("SendCallOffer"); }
    bool SendCallReject() override { return Log("SendCallReject"); }
    bool SendCallAccept() override { return Log("SendCallAccept"); }
    bool SendMediaParameters() override { return Log("SendMediaParameters"); }
    void SetEstablished(bool on) override { established = on; }
    PeerSecurity security;  // what DataSecurity reports
    PeerSecurity DataSecurity() override { return security; }
    void AddReceived(std::uint32_t total, std::uint32_t audio, std::uint32_t video) override {
        // The amounts are added up over calls, so a test sees the sum since the rig was made, not
        // the last report.
        receivedTotal += total;
        receivedAudio += audio;
        receivedVideo += video;
    }
    // Returns true so that a command can log itself and report success in one expression.
    bool Log(std::string entry) {
        log.push_back(std::move(entry));
        return true;
    }
    // Hands over the entries and leaves the log empty, so the next check sees only what happened
    // since this one.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
};

// Keeps the mode and the button's bitmap apart, because blinking while dialling changes the face
// alone.
struct FakeView : ICallView {
    ConnectMode mode = ConnectMode::Connect;
    int bitmap = ConnectBitmap(ConnectMode::Connect);
    bool connectEnabled = true;
    bool optionsEnabled = true;
    int broughtForward = 0;
    void SetConnectMode(ConnectMode m) override {
        mode = m;
        bitmap = ConnectBitmap(m);
    }
    void ShowDialBlink(bool stopFace) override {
        // Leaves mode as it is: a test can find the Stop face showing while mode still has its
        // earlier value.
        bitmap = ConnectBitmap(stopFace ? ConnectMode::Stop : ConnectMode::Connect);
    }
    void SetConnectEnabled(bool e) override { connectEnabled = e; }
    void SetOptionsEnabled(bool e) override { optionsEnabled = e; }
    void BringForward() override { ++broughtForward; }
};

// Answers at once with a prepared choice. An empty next is an answer without an address, and the
// same choice is given again until the test changes it.
struct FakeChooser : IAddressChooser {
    std::optional<AddressChoice> next;
    std::function<void()> whileChoosing;
    std::optional<AddressChoice> ChooseAddress() override {
        // Runs while the controller is still inside ChooseAddress, so a test can bring in other
        // events at that moment. As next is read afterwards, the hook may also set the answer.
        if (whileChoosing) whileChoosing();
        return next;
    }
};

struct FakeRing : IRing {
    bool ringing = false;
    int starts = 0;
    void Start() override {
        ringing = true;
        // Counts Start calls even when it is already ringing, which shows up a doubled start that
        // the flag alone would hide.
        ++starts;
    }
    void Stop() override { ringing = false; }
};

struct FakeIncoming : IIncomingCall {
    bool open = false;
    QString name;
    int closes = 0;
    QString identity;
    void Open(const QString& n, const QString& i) override {
        open = true;
        name = n;
        identity = i;
    }
    void Close() override {
        // Counts only a Close that ends an open dialog, so it has to look at open before the next
        // line clears it. Open followed by two Close calls gives 1.
        if (open) ++closes;
        open = false;
    }
};

using FakeBoxes = FakeMessageBoxes;

// Only remembers which timers are set; none of them ever fires, so a test has to deliver the ticks
// itself. Starting a running id again replaces its period, and killing an unknown id does nothing.
struct FakeTimers : ITimers {
    std::map<int, int> running;  // id -> period
    void Start(int id, int ms) override { running[id] = ms; }
    void Kill(int id) override { running.erase(id); }
    bool Running(int id) const { return running.count(id) != 0; }
};

struct FakeMedia : IMediaHook {
    std::vector<std::string> log;
    std::vector<std::uint8_t> messages;
    void StartMedia() override { log.push_back("StartMedia"); }
    void StopMedia() override { log.push_back("StopMedia"); }
    void ClosePartnerView() override { log.push_back("ClosePartnerView"); }
    void ResetStatistics() override { log.push_back("ResetStatistics"); }
    void StatisticsTick() override { log.push_back("StatisticsTick"); }
    void OnMediaMessage(std::uint8_t type, std::span<const std::uint8_t>) override {
        // Only the type is kept; the payload is a view of bytes owned by the caller and is not
        // stored.
        messages.push_back(type);
    }
};

struct FakeTray : ITrayView {
    bool area = true;
    bool added = false;
    TrayIcon icon = TrayIcon::None;
    QString toolTip;
    void AddIcon(TrayIcon i, const QString& tip) override {
        added = true;
        icon = i;
        toolTip = tip;
    }
    // The icon and tooltip keep their last values after removal, so check added before relying on
    // them.
    void RemoveIcon() override { added = false; }
    void SetIcon(TrayIcon i) override { icon = i; }
    void SetToolTip(const QString& tip) override { toolTip = tip; }
    bool HasNotificationArea() const override { return area; }
};

// The controller's notices as a log: "ringing NAME", "ended", "missed NAME",
// "refused NAME (REASON)".
struct FakeNotices : ICallNotices {
    std::vector<std::string> log;
    void Ringing(const QString& name) override { log.push_back("ringing " + name.toStdString()); }
    void RingingEnded() override { log.push_back("ended"); }
    void Missed(const QString& name) override { log.push_back("missed " + name.toStdString()); }
    void Refused(const QString& name, const QString& reason) override {
        log.push_back("refused " + name.toStdString() + " (" + reason.toStdString() + ")");
    }
    std::vector<std::string> Take() { return std::exchange(log, {}); }
};

// A notification service that records what it is asked to show and withdraw; the ids it
// hands out come only when Reply() says so, as a server's replies come later.
struct FakeNotificationService : INotificationService {
    std::vector<DesktopNotification> shown;
    std::vector<std::uint32_t> withdrawn;
    std::deque<std::function<void(std::uint32_t)>> pending;
    bool markup = true;
    std::uint32_t nextId = 100;
    void Show(const DesktopNotification& n, std::function<void(std::uint32_t)> done) override {
        shown.push_back(n);
        // The callback is held back until Reply(), which lets a test act in the gap between
        // showing a notification and learning its id.
        pending.push_back(std::move(done));
    }
    void Withdraw(std::uint32_t id) override { withdrawn.push_back(id); }
    bool BodyMarkup() const override { return markup; }
    // Replies to the oldest Show with the next id; returns that id.
    std::uint32_t Reply() {
        // Needs an unanswered Show, as front() on an empty queue is undefined. The callback is
        // taken off the queue before it runs, so it may itself call Show without disturbing the
        // order.
        auto done = std::move(pending.front());
        pending.pop_front();
        const std::uint32_t id = nextId++;
        if (done) done(id);
        return id;
    }
};

// A controller wired to fakes, with a queue standing in for the main thread's posts.
// Every call's beginning, answer and end, as words.
struct FakeCallLog : ICallLog {
    std::vector<std::string> events;
    void CallBegan(CallDirection d, const QString& name, const QString& address) override {
        events.push_back((d == CallDirection::Incoming ? "in " : "out ") + name.toStdString() +
                         " " + address.toStdString());
    }
    void CallAnswered() override { events.push_back("answered"); }
    void CallEnded(CallOutcome o) override {
        // Indexed by the numeric value of CallOutcome, so the words must stay in the order of its
        // enumerators; a new outcome needs a new entry here.
        const char* words[] = {"ended answered", "ended rejected", "ended missed", "ended failed"};
        events.push_back(words[static_cast<int>(o)]);
    }
};

// The order of members matters: the fakes are built before the controller that is given them, and
// destroyed after it. Likewise tray comes before status, which takes its address.
struct ControllerRig {
    FakeNet net;
    FakeView view;
    FakeTray tray;
    StatusTray status{&tray, {}};
    FakeChooser chooser;
    FakeRing ring;
    FakeIncoming incoming;
    FakeBoxes boxes;
    FakeTimers timers;
    FakeMedia media;
    FakeNotices notices;
    FakeCallLog log;
    PartnerIdentities identities;
    // Work the controller posts waits here until Drain(), so a test can look at the state before
    // and after it runs.
    std::deque<std::function<void()>> posted;
    CallController controller{
        CallController::Ports{net, view, status, chooser, ring, incoming, boxes, timers, media,
                              notices,
                              [this](std::function<void()> f) { posted.push_back(std::move(f)); },
                              log, &identities},
        4600};

    ControllerRig() { status.AddIcon(); }
    void Drain() {
        // Also runs what the functions post while draining, in order, until nothing is left. Each
        // is removed before it is called, so a new post cannot disturb the one running. A function
        // that always posts itself again would keep this loop from ending.
        while (!posted.empty()) {
            auto f = std::move(posted.front());
            posted.pop_front();
            f();
        }
    }
};

}  // namespace vorma::test
