/*
 * Puts one phone together and runs it. The constructor fills missing parts with ones it owns, then
 * builds the media side and last the call controller, which is handed the others as ports. Start()
 * shows the phone and opens the network; from then on network notifications reach the controller
 * through OnNetNotification(), and button and tray commands go through OnCommand() to the
 * controller or the window's own handlers. Dialogs, sizing and window moves share settings_, which
 * a timer saves when it has changed. Shutdown() does its work once, in a fixed order, and ends
 * with finished(0).
 */
#include "app/Phone.h"

#include "ui/ScreenPlace.h"

#include <QKeySequence>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QPointer>

#include "app/HookedMedia.h"
#include "app/IncomingCallDialog.h"
#include "app/PhonePreferences.h"
#include "app/RingSound.h"
#include "app/TrayIconView.h"
#include "app/DBusNotifications.h"
#include "app/call/LogLines.h"
#include "app/call/CallTimers.h"
#include "app/prefs/AboutDialog.h"
#include "app/prefs/OptionsDialog.h"
#include "app/settings/SettingsStore.h"
#include "app/stats/StatisticsView.h"
#include "ui/MessageBoxes.h"
#include "ui/OwnerModal.h"
#include "ui/PlaceDialog.h"
#include "ui/ViewScale.h"

namespace vorma {

// Opens the real incoming call dialog over the main window; its answer is posted to the
// controller after the dialog has gone.
class IncomingCallPresenter : public IIncomingCall {
  public:
    // `controller` is a function asked at each use, because the phone makes this presenter before
    // it has a controller to point to.
    IncomingCallPresenter(QWidget* owner, QObject* context,
                          std::function<CallController*()> controller)
        : owner_(owner), context_(context), controller_(std::move(controller)) {}
    ~IncomingCallPresenter() override { Close(); }

    void Open(const QString& callerName, const QString& identity) override {
        // A dialog still open from an earlier call goes first; dialog_ can follow only one.
        Close();
        // The pictures are loaded for the first call and kept for later ones; a null `low` picture
        // means they are not loaded yet.
        if (pictures_.low.isNull()) pictures_ = IncomingCallDialog::RingPictures::Load();
        dialog_ = new IncomingCallDialog(
            callerName, identity, [this] { return controller_()->OnIncomingBlinkTick(); },
            pictures_, owner_);
        // The answer is queued on context_, so the controller handles it after the dialog's signal
        // has returned. A Close() made while answering then does not delete the dialog in the
        // middle of its own signal.
        QObject::connect(dialog_, &IncomingCallDialog::answered, context_, [this](bool yes) {
            QMetaObject::invokeMethod(
                context_,
                [this, yes] {
                    if (yes)
                        controller_()->OnAnswerYes();
                    else
                        controller_()->OnAnswerNo();
                },
                Qt::QueuedConnection);
        });
        dialog_->show();
        // Above everything and with the keyboard, so that Return answers, also when the
        // main window has just come back from the notification area.
        dialog_->raise();
        dialog_->activateWindow();
    }

    // Can be called at any time: deleting a null pointer does nothing, and the QPointer clears
    // itself when the dialog goes, also when something else deletes it.
    void Close() override { delete dialog_.data(); }

    IncomingCallDialog* Dialog() const { return dialog_; }

  private:
    QWidget* owner_;
    QObject* context_;
    std::function<CallController*()> controller_;
    IncomingCallDialog::RingPictures pictures_;
    QPointer<IncomingCallDialog> dialog_;
};

namespace {

// The main window and the statistics view as the media flow sees them.
class PhoneMediaWindow : public IMediaWindow {
  public:
    PhoneMediaWindow(MainWindow& window, std::function<void()> statisticsChanged,
                     std::function<void()> cameraChanged)
        : window_(window),
          statisticsChanged_(std::move(statisticsChanged)),
          cameraChanged_(std::move(cameraChanged)) {}
    void InvalidateSelfPicture() override { window_.InvalidateSelfPicture(); }
    void InvalidateSelfPictureSoon() override {
        // By name: a queued functor would be built on the sender thread and read on the
        // main thread through Qt's event queue, a hand-over ThreadSanitizer cannot see.
        QMetaObject::invokeMethod(&window_, "InvalidateSelfPicture", Qt::QueuedConnection);
    }
    void EnableVideoSettings(bool enabled) override { window_.SetVideoSettingsEnabled(enabled); }
    void StatisticsChanged() override { statisticsChanged_(); }
    void CameraChanged() override {
        window_.CameraChanged();
        cameraChanged_();
    }

  private:
    MainWindow& window_;
    std::function<void()> statisticsChanged_;
    std::function<void()> cameraChanged_;
};

// Keeps the low 16 bits of a port setting: 5060 stays 5060, 65537 becomes 1.
constexpr std::uint16_t Port16(std::uint32_t value) {
    return static_cast<std::uint16_t>(value);
}
}  // namespace

// The callbacks handed out here and below capture `this` and read media_, flow_ and controller_
// when they run. Those members are still null at this point and are set further down, so a
// callback that needs one of them must not run before that.
Phone::Phone(Settings settings, PhoneParts parts, QObject* parent)
    : QObject(parent),
      settings_(settings),
      parts_(std::move(parts)),
      status_(nullptr, [this] { window_.InvalidateStatusBand(); }),
      events_(this, [this](NetNotification& n) { OnNetNotification(n); }),
      net_(parts_.net),
      callNet_(net_, [this] { return media_->OwnParameters(); }),
      identities_(parts_.identitiesFile),
      partner_(&window_, layout_, settings_, [this] { RefreshStatistics(); }) {
    // Loaded before the controller is made, which is handed this store.
    identities_.Load();
    // The pattern for the parts below: the own... member keeps the ownership, parts_ gets the
    // plain pointer, and calls through parts_ work alike for a part passed in and one made here.
    if (!parts_.boxes) {
        ownBoxes_ = std::make_unique<MessageBoxes>(&window_);
        parts_.boxes = ownBoxes_.get();
    }
    if (!parts_.ring) {
        // The sound is fetched through a function because BuildMedia() sets flow_ only later, and
        // leaves it null when there is a media hook.
        ownRing_ = std::make_unique<RingSound>(
            [this] { return flow_ != nullptr ? &flow_->Sound() : nullptr; }, settings_);
        parts_.ring = ownRing_.get();
    }
    if (!parts_.tray) {
        ownTray_ = std::make_unique<TrayIconView>(TrayMenuActions());
        parts_.tray = ownTray_.get();
    }
    if (!parts_.timers) {
        ownTimers_ = std::make_unique<CallTimers>([this](int id) { controller_->OnTimer(id); });
        parts_.timers = ownTimers_.get();
    }
    if (!parts_.incoming) {
        ownIncoming_ = std::make_unique<IncomingCallPresenter>(
            &window_, this, [this] { return controller_.get(); });
        parts_.incoming = ownIncoming_.get();
    }
    if (!parts_.notifications) {
        ownNotifications_ = std::make_unique<DBusNotifications>();
        parts_.notifications = ownNotifications_.get();
    }
    // Answers from a notification take the dialog's way.
    notifier_ = std::make_unique<CallNotifier>(
        *parts_.notifications,
        CallNotifier::Answers{[this] { controller_->OnAnswerYes(); },
                              [this] { controller_->OnAnswerNo(); }, [this] { BringForward(); }});
    // Only the phone's own service is connected here. It is done after notifier_ is made, since
    // both callbacks go straight to it.
    if (ownNotifications_)
        ownNotifications_->SetListener({[this](std::uint32_t id, const QString& action) {
                                            notifier_->OnActionInvoked(id, action);
                                        },
                                        [this](std::uint32_t id) { notifier_->OnClosed(id); }});
    // Placed between two needs: the media flow is handed the message boxes chosen above, and the
    // controller's ports below take *media_.
    BuildMedia();
    status_.SetView(parts_.tray);
    window_.SetStatusSource(&status_);

    CallController::Ports ports{callNet_,
                                window_,
                                status_,
                                parts_.chooser ? *parts_.chooser : noChooser_,
                                *parts_.ring,
                                *parts_.incoming,
                                *parts_.boxes,
                                *parts_.timers,
                                *media_,
                                *notifier_,
                                [this](std::function<void()> f) {
                                    // Runs `f` from the event loop, after the handler that posted
                                    // it has returned. Because it is posted to this phone, Qt
                                    // drops it if the phone is destroyed first.
                                    QMetaObject::invokeMethod(this, std::move(f),
                                                              Qt::QueuedConnection);
                                },
                                parts_.callLog ? *parts_.callLog : noCallLog_,
                                &identities_};
    controller_ = std::make_unique<CallController>(std::move(ports), Port16(settings_.NetworkPort));
    controller_->SetRingTimeout(settings_.RingTimeout);

    connect(&window_, &MainWindow::commandIssued, this, &Phone::OnCommand);
    connect(&window_, &MainWindow::closeRequested, this, &Phone::Shutdown);
    // Only settings_ changes here. The save timer writes it out, so dragging the window does not
    // store the settings at each step.
    connect(&window_, &MainWindow::moved, this, [this](QPoint topLeft) {
        settings_.SelfViewPosX = topLeft.x();
        settings_.SelfViewPosY = topLeft.y();
    });
    SetUpWindowControls();
    SetUpCallActions();
    // The baseline for SaveIfChanged(): settings that stay as they were handed in are not saved
    // again by the timer.
    lastSaved_ = settings_;
    saveTimer_.setInterval(1000);
    connect(&saveTimer_, &QTimer::timeout, this, &Phone::SaveIfChanged);
}

// Builds the media side in one of two forms. With a hook, HookedMedia stands between it and the
// phone, and flow_ and ownPreferences_ stay null, which the rest of the code must test for.
// Otherwise the phone makes its own MediaFlow; flow_ and ownPreferences_ then point, without
// owning, to the objects that media_ and preferences_ own.
void Phone::BuildMedia() {
    // The stored places go into the layout before a view opens. StoreViewPositions() later takes
    // those of the partner and statistics views out of it again.
    layout_.SetInitialPosition(ViewWindow::Main, settings_.SelfViewPosX, settings_.SelfViewPosY);
    layout_.SetInitialPosition(ViewWindow::Partner, settings_.PartnerViewPosX,
                               settings_.PartnerViewPosY);
    layout_.SetInitialPosition(ViewWindow::Statistics, settings_.StatisticsViewPosX,
                               settings_.StatisticsViewPosY);
    if (parts_.media) {
        media_ = std::make_unique<HookedMedia>(*parts_.media, settings_);
        preferences_ = std::make_unique<NoMediaPreferences>();
    } else {
        // This and mediaWindow_ are handed to the flow. The header declares both before media_, so
        // they are destroyed after it; keep that order.
        mediaNet_ = std::make_unique<ConnectionMediaNet>(net_);
        mediaWindow_ = std::make_unique<PhoneMediaWindow>(
            window_, [this] { RefreshStatistics(); },
            [this] {
                // A camera that started late may deliver another size; an open Options
                // dialog shows the new device list.
                AfterCameraStart();
                // Tested because this callback is made before ownPreferences_ is set below.
                if (ownPreferences_) ownPreferences_->CameraChanged();
            });
        auto flow = std::make_unique<MediaFlow>(settings_, *mediaNet_, *parts_.boxes, *mediaWindow_,
                                                partner_, std::move(parts_.mediaDevices));
        // Taken while the type is still MediaFlow: media_ knows it only as IPhoneMedia, which is
        // why muting and the ring sound go through flow_. The pointer stays valid when the
        // ownership moves to media_.
        flow_ = flow.get();
        flow->SetSoundNotice([this](const QString& text) { status_.SetStatus(text); });
        auto preferences = std::make_unique<PhonePreferences>(*flow, [this] { AfterCameraStart(); });
        ownPreferences_ = preferences.get();
        preferences_ = std::move(preferences);
        media_ = std::move(flow);
    }
    selfPicture_ = std::make_unique<SelfPicture>(settings_, *media_);
    window_.SetPicturePainter([this](QPainter& p) { selfPicture_->Paint(p); });
    window_.SetCameraActiveSource([this] { return media_->Camera().IsActive(); });
    window_.SetCameraLostSource([this] { return media_->Camera().IsLost(); });
}

Phone::~Phone() {
    // Does nothing when the phone was never started or has already been shut down, so an owner may
    // simply delete it.
    Shutdown();
    // The dialog is a child of the window; let it go first, while its owner still exists.
    ownIncoming_.reset();
}

// Brings the phone up once; a second call returns at once. Size and place come first, from the
// settings. A network failure ends only StartNetwork(), so the camera, the icon and the saving
// still start after it.
void Phone::Start() {
    if (started_) return;
    // Set before the steps below, so that Running() already holds while they run and commands are
    // not turned away.
    started_ = true;
    // The settings were loaded by whoever made this phone; the window takes its place
    // and size from them.
    window_.ApplySize(settings_, false);
    window_.move(settings_.SelfViewPosX, settings_.SelfViewPosY);
    KeepReachable(&window_);
    // The buttons and the skin came with the window; their states follow the settings.
    sizing_.Reset();
    window_.ApplySizing(sizing_);
    StartNetwork();
    media_->StartCamera();
    AfterCameraStart();
    status_.AddIcon();
    // Saving starts last, so what the steps above corrected, such as the own picture's scale, is
    // written at the first tick if it differs from the baseline.
    saveTimer_.start();
    if (!parts_.identityProblem.isEmpty())
        parts_.boxes->Show(BoxIcon::Warning, parts_.identityProblem);
}

// Treats its two failures differently. Without a network, connecting is switched off in both the
// controller and the window, and the rest is skipped. With a port that cannot be opened, a box
// names the port and connecting stays available.
void Phone::StartNetwork() {
    if (!net_.NetInit(events_)) {
        qCWarning(lcCall) << "the network could not be started";
        parts_.boxes->Show(
            BoxIcon::Error,
            QStringLiteral("Can't initialize network,\ncheck for drivers installed successfully."));
        controller_->SetConnectAvailable(false);
        window_.SetConnectEnabled(false);
        return;
    }
    // Before the listener opens, so that the first incoming call already meets the user's policy.
    ApplyCallPolicy();
    if (net_.StartListener(Port16(settings_.NetworkPort))) {
        qCInfo(lcCall) << "listening on port" << settings_.NetworkPort;
    } else {
        qCWarning(lcCall) << "cannot listen on port" << settings_.NetworkPort;
        parts_.boxes->Show(
            BoxIcon::Error,
            QStringLiteral("Can't initialize network,\npossible default port already in use.\nPort: %1")
                .arg(settings_.NetworkPort));
    }
    ApplyPortMapping();
}

// Compares what is wanted with mapping_ and acts only on a difference, so it can be called after
// each Options dialog. Switching AutoPortMapping from 0 to 1 starts the mapper and sets mapping_;
// a second call with 1 finds both true and returns. After Shutdown() has begun, `wanted` is false
// whatever the setting says.
void Phone::ApplyPortMapping() {
    const bool wanted = settings_.AutoPortMapping != 0 && !stopped_;
    if (wanted == mapping_) return;
    mapping_ = wanted;
    if (wanted) {
        mapper_.Start(Port16(settings_.NetworkPort));
    } else {
        // The mapper removes the mapping on its own thread; nothing here waits for the router.
        mapper_.Stop(std::chrono::milliseconds(0));
    }
}

MyAddressView Phone::MyAddress() const {
    return DescribeMyAddress(mapping_, mapper_.Status(), GlobalIPv6Addresses(),
                             Port16(settings_.NetworkPort));
}

void Phone::ApplyCallPolicy() {
    // Both settings are numbers; any value but 0 counts as on.
    const CallPolicy policy{settings_.OnlyKnownCallers != 0, settings_.PlainCallsAllowed != 0};
    controller_->SetPolicy(policy);
    // Without a usable key the phone still calls, in plain.
    if (!net_.SetTransportSecurity({parts_.identity, policy.plainCallsAllowed}))
        net_.SetTransportSecurity({nullptr, true});
}

// Works only after Start() and only once, so the window's close request and the destructor may
// both call it.
void Phone::Shutdown() {
    if (!started_ || stopped_) return;
    // Set before anything is stopped: from here on Running() is false, commands are ignored, and
    // OnNetNotification() drops what still comes out of the queue.
    stopped_ = true;
    saveTimer_.stop();
    status_.RemoveIcon();
    // The call's media stop with the call, after its data socket is shut; then the camera.
    controller_->Shutdown();
    media_->StopCamera();
    net_.NetShutdown();
    // The router is given a short while to remove the mapping before the program ends.
    if (mapping_) mapper_.Stop(std::chrono::milliseconds(2000));
    mapping_ = false;
    CloseStatistics();
    window_.hide();
    // Reads the layout and not the views, so it works although the statistics view is already
    // closed.
    StoreViewPositions();
    lastSaved_ = settings_;
    // Stored here without a comparison, unlike in SaveIfChanged(), so a shutdown hands the
    // settings on even when nothing changed.
    if (parts_.saveSettings) parts_.saveSettings(settings_);
    // Sent last, when everything is stopped and the settings are handed on, so a receiver may end
    // the program.
    emit finished(0);
}

void Phone::OnNetNotification(NetNotification& n) {
    // Notifications are queued, so some can still arrive after Shutdown() has stopped the
    // controller.
    if (stopped_) return;
    switch (n.event) {
        case NetEvent::NetAccepted:
            controller_->OnNetAccepted(n.socket);
            break;
        case NetEvent::NetAcceptFailed:
            controller_->OnNetAcceptFailed(n.error);
            break;
        case NetEvent::NetConnected:
            controller_->OnNetConnected(n.socket);
            break;
        case NetEvent::NetConnectFailed:
            controller_->OnNetConnectFailed(n.error);
            break;
        case NetEvent::NetLinkClosed:
            controller_->OnNetLinkClosed(n.error, n.socket);
            break;
        case NetEvent::NetMessage:
            // A message event without a message is passed over. Type and payload must be used
            // during this call, as the message does not outlive the notification.
            if (n.message) controller_->OnNetMessage(n.message->Type(), n.message->Payload());
            break;
    }
    // The message is freed with the notification, whatever its type.
}

// The way in for the window's buttons and for most entries of the tray menu. Ids not handled here
// go on to OnWindowCommand(); an id unknown there too is ignored, since its result is not looked
// at.
void Phone::OnCommand(int id) {
    if (!Running()) return;
    switch (id) {
        case command::Minimize:
            window_.showMinimized();
            return;
        case command::Close:
            // Close only puts the window away; the phone keeps running and can still be called.
            // Ending it is the Power command's work.
            Hide();
            return;
        case command::Power:
            // Ends the phone by way of the window, whose closeRequested signal is connected to
            // Shutdown().
            window_.close();
            return;
        case command::Connect:
            controller_->OnConnectCommand();
            return;
        case command::StopConnection:
            controller_->OnStopCommand();
            return;
        case command::Disconnect:
            controller_->OnDisconnectCommand();
            return;
        default:
            OnWindowCommand(id);
            return;
    }
}

void Phone::Hide() {
    // Without a notification area nothing could bring a hidden window back.
    if (status_.HasNotificationArea())
        window_.hide();
    else
        window_.showMinimized();
}

// The constructor calls this before controller_ exists, so it only packs up functions. They look
// at the controller when a menu entry calls them, and go through OnCommand() to behave as the
// buttons do.
TrayActions Phone::TrayMenuActions() {
    TrayActions a;
    a.show = [this] { BringForward(); };
    a.call = [this] {
        BringForward();
        OnCommand(command::Connect);
    };
    // An established call is disconnected, while one still dialling or awaiting its answer is
    // stopped; these are two different commands of the controller. In other states nothing
    // happens.
    a.hangUp = [this] {
        if (controller_->Established())
            OnCommand(command::Disconnect);
        else if (controller_->State() == CallState::Dialling ||
                 controller_->State() == CallState::AwaitingAnswer)
            OnCommand(command::StopConnection);
    };
    a.quit = [this] { OnCommand(command::Power); };
    a.inCall = [this] {
        const CallState s = controller_->State();
        return s == CallState::Dialling || s == CallState::AwaitingAnswer ||
               s == CallState::Established;
    };
    a.canCall = [this] {
        // Running() stands first so that the controller is not asked before the phone has started.
        return Running() && controller_->State() == CallState::Idle &&
               window_.ConnectButtonEnabled();
    };
    return a;
}

bool Phone::CallAddress(const QString& address) {
    // The same three conditions as the tray menu's canCall; keep the two in step.
    if (!Running() || controller_->State() != CallState::Idle ||
        !window_.ConnectButtonEnabled())
        return false;
    // The connect command's way, with the address in place of the chooser's answer.
    controller_->PlaceCall(AddressChoice{address, address});
    // PlaceCall()'s outcome is read from the state: anything but Dialling here means that no call
    // was begun, and the caller gets false.
    return controller_->State() == CallState::Dialling;
}

void Phone::BringForward() {
    if (Running()) window_.BringForward();
}

PreferencesHost& Phone::Preferences() {
    return *preferences_;
}

// Makes the three actions once and shares them: the same QAction objects go to the main window,
// the phone's own tray menu and each partner view, so Mute checked in one menu is checked in the
// others. Must run after ownTray_, controller_ and the media are made.
void Phone::SetUpCallActions() {
    muteAction_ = new QAction(QStringLiteral("Mute"), this);
    muteAction_->setShortcut(QKeySequence(Qt::Key_M));
    cameraOffAction_ = new QAction(QStringLiteral("Camera off"), this);
    cameraOffAction_->setShortcut(QKeySequence(Qt::Key_V));
    historyAction_ = new QAction(QStringLiteral("Call History"), this);
    for (QAction* a : {muteAction_, cameraOffAction_}) {
        a->setCheckable(true);
        // The keys M and V work only while a window that holds the action is active, not across
        // the whole program.
        a->setShortcutContext(Qt::WindowShortcut);
    }
    // `toggled` also fires when code changes the check mark, not just on a click.
    // UpdateCallActions() therefore blocks signals when it clears the boxes.
    connect(muteAction_, &QAction::toggled, this, [this](bool on) {
        if (flow_) flow_->SetMuted(on);
        UpdateCallActions();
    });
    connect(cameraOffAction_, &QAction::toggled, this, [this](bool on) {
        if (flow_) flow_->SetCameraOff(on);
        UpdateCallActions();
    });
    connect(historyAction_, &QAction::triggered, this, &Phone::historyRequested);
    // The missed calls' status leads to who called.
    connect(&window_, &MainWindow::doubleClicked, this, [this] {
        // The status text itself is the test, so a new wording of the missed calls' status must be
        // changed here too.
        if (status_.StatusText().startsWith(QStringLiteral("Missing calls"))) emit historyRequested();
    });
    const QList<QAction*> actions{muteAction_, cameraOffAction_, historyAction_};
    window_.addActions(actions);
    window_.setContextMenuPolicy(Qt::ActionsContextMenu);
    // A tray view passed in as a part does not get these actions.
    if (ownTray_) ownTray_->InsertActions(actions);
    partner_.SetMenuActions(actions);
    // Drawn over the own picture's top-left corner while either is on.
    callStateLabel_ = new QLabel(&window_);
    callStateLabel_->setTextFormat(Qt::PlainText);
    callStateLabel_->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(160, 0, 0, 200); color: white; padding: 1px 4px; }"));
    callStateLabel_->move(kPictureLeft + 4, kPictureTop + 4);
    callStateLabel_->hide();
    connect(&window_, &MainWindow::callControlsChanged, this, &Phone::UpdateCallActions);
    UpdateCallActions();
}

// With both on, the result is "Muted · Camera off"; with one on, just that word without the
// separator. With a media hook flow_ is null and the text stays empty.
QString Phone::CallStateText() const {
    QStringList on;
    if (flow_ && flow_->Muted()) on << QStringLiteral("Muted");
    if (flow_ && flow_->CameraOff()) on << QStringLiteral("Camera off");
    return on.join(QStringLiteral(" \u00B7 "));
}

// Brings the actions and the indicator in line with the call, and can be repeated at will. During
// a call with Mute on, both actions are enabled and the label reads "Muted". Once the button's
// mode is no longer Disconnect, they are disabled and unchecked, and the empty text hides the
// label.
void Phone::UpdateCallActions() {
    // The connect button's mode changes first as a call begins and ends.
    const bool inCall = controller_ && controller_->Mode() == ConnectMode::Disconnect;
    for (QAction* a : {muteAction_, cameraOffAction_}) {
        // With a media hook there is no flow to mute, so the actions stay disabled even during a
        // call.
        a->setEnabled(inCall && flow_);
        // The media end each call heard and seen; the boxes follow.
        if (!inCall && a->isChecked()) {
            // Without the blocker, setChecked(false) would emit `toggled`, whose handler sets the
            // flow again and calls this method from within itself.
            const QSignalBlocker quiet(a);
            a->setChecked(false);
        }
    }
    const QString text = inCall ? CallStateText() : QString();
    callStateLabel_->setText(text);
    callStateLabel_->setToolTip(text);
    // The label is placed by hand and sits in no layout, so nothing else fits it to a new text.
    callStateLabel_->adjustSize();
    callStateLabel_->setVisible(!text.isEmpty());
    if (!text.isEmpty()) callStateLabel_->raise();
}

// Two halves of snapping: the adjuster turns a proposed rectangle into the one to use, and the
// `moved` handler records where the window frame ended up, so that the layout has its current
// place when another view is moved.
void Phone::SetUpWindowControls() {
    // Snapped against the partner view first, then the statistics view.
    window_.SetMoveAdjuster([this](const QRect& proposed) {
        return ToQRect(Layout().Moving(ViewWindow::Main, ToSnapRect(proposed)));
    });
    connect(&window_, &MainWindow::moved, this,
            [this] { Layout().Record(ViewWindow::Main, ToSnapRect(window_.frameGeometry())); });
}

// Corrects the scale first, for the picture size now in the settings, because ApplyWindowSize()
// hands those settings to the window. Runs after each camera start and whenever the media flow
// reports a changed camera.
void Phone::AfterCameraStart() {
    // The camera may deliver another size than the one asked for; the window follows it.
    settings_.SelfScale =
        UsableSelfScale(settings_.SelfScale, settings_.SelfVideoWidth, settings_.SelfVideoHeight);
    sizing_.Reset();
    ApplyWindowSize();
}

bool Phone::OnWindowCommand(int id) {
    switch (id) {
        case command::SizeUp:
        case command::SizeDown:
            // One handler serves both ids: the comparison gives true for SizeUp and false for
            // SizeDown. The mode commands below work the same way.
            ChangeScale(id == command::SizeUp);
            return true;
        case command::AdvancedMode:
        case command::SimpleMode:
            SetAdvancedMode(id == command::AdvancedMode);
            return true;
        case command::Options:
            // OnCommand() is public, so the id can come without a click on the button; its enabled
            // state is therefore asked here as well.
            if (window_.OptionsButtonEnabled()) OpenOptions();
            return true;
        case command::OpenStatistics:
            OpenStatistics();
            return true;
        case command::CloseStatistics:
            CloseStatistics();
            return true;
        case command::VideoSettings:
            media_->Camera().ShowCaptureSettings(&window_);
            return true;
        case command::Compression:
            OpenCompression();
            return true;
        case command::About:
            OpenAbout();
            return true;
        default:
            return false;
    }
}

void Phone::ApplyWindowSize() {
    window_.ApplySize(settings_, sizing_.Advanced());
    window_.ApplySizing(sizing_);
}

void Phone::ChangeScale(bool up) {
    // When the sizing returns false there is no new scale to apply, and the window is left alone.
    if (!(up ? sizing_.SizeUp() : sizing_.SizeDown())) return;
    ApplyWindowSize();
    RefreshStatistics();
}

void Phone::SetAdvancedMode(bool advanced) {
    sizing_.SetAdvanced(advanced);
    ApplyWindowSize();
}

// Opens at most one view. The snapshot belongs to the phone and is handed to each view, so it
// outlives the view when that is closed and opened again. The function gathers fresh values at
// each request, with the security text added only while a call is established.
void Phone::OpenStatistics() {
    if (statisticsView_) return;
    auto* view = new StatisticsView(&window_, layout_, statisticsSnapshot_, [this] {
        StatisticsInputs in = media_->StatisticsSource();
        if (in.established) {
            in.security = controller_->SecurityText();
            // The hint is added only for an encrypted call whose text does not end in "verified)",
            // so this test depends on the wording of SecurityText().
            if (controller_->Security().encrypted && !in.security.endsWith("verified)"))
                in.security += QStringLiteral(" - double-click here once you have compared it");
        }
        return in;
    });
    view->SetSecurityLineAction([this] { AskToMarkPartnerVerified(); });
    statisticsView_ = view;
    view->show();
    window_.SetStatisticsOpen(true);
}

// Asks without waiting: the rest runs in the callback, when the call may be a different one. The
// fingerprint is therefore copied into the callback and compared with the one then current. If the
// first call has ended and another partner is connected, the two differ and nobody is marked.
void Phone::AskToMarkPartnerVerified() {
    const PeerSecurity& security = controller_->Security();
    // A plain call has no code to compare, and outside an established call there is no partner to
    // ask about.
    if (!security.encrypted || controller_->State() != CallState::Established) return;
    const QString code = QString::fromLatin1(ShortCode(security.fingerprint).c_str());
    parts_.boxes->AskYesNo(QStringLiteral("Mark the partner's identity (code %1) as verified?\n\nSay "
                                     "Yes only after you and your partner have read the code "
                                     "to each other and it is the same on both phones.")
                          .arg(code),
                      [this, fingerprint = security.fingerprint](bool yes) {
                          // Only for the call it was asked about.
                          if (!yes || controller_->Security().fingerprint != fingerprint) return;
                          controller_->MarkPartnerVerified();
                          // An open statistics view then shows the new state at once.
                          RefreshStatistics();
                      });
}

void Phone::CloseStatistics() {
    if (!statisticsView_) return;
    // The QPointer clears itself, so OpenStatistics() can make a new view afterwards. The window
    // is told too, since it keeps its own note of whether the view is open.
    delete statisticsView_.data();
    window_.SetStatisticsOpen(false);
}

void Phone::RefreshStatistics() {
    // Does nothing while the view is closed, so callers need not check.
    if (statisticsView_) statisticsView_->StatsRefresh();
}

void Phone::OpenOptions() {
    OptionsDialog dialog(settings_, *preferences_, &window_);
    ExecOverOwner(dialog);
    // Policy and port mapping are applied after the dialog whether or not they were changed;
    // repeating them with the same values is fine, and ApplyPortMapping() then returns at once.
    ApplyCallPolicy();
    ApplyPortMapping();
}

void Phone::OpenCompression() {
    RunCompressionDialog(settings_, *preferences_, &window_);
}

void Phone::OpenAbout() {
    // Passed as a function, so the dialog can ask again while it is open; the port mapping's
    // status may change meanwhile.
    AboutDialog dialog(&window_, [this] { return MyAddress(); });
    ExecOverOwner(dialog);
}

// Covers only these two views; the main window's place is written to the settings by its `moved`
// signal.
void Phone::StoreViewPositions() {
    const SnapRect partner = Layout().Recorded(ViewWindow::Partner);
    settings_.PartnerViewPosX = partner.left;
    settings_.PartnerViewPosY = partner.top;
    const SnapRect statistics = Layout().Recorded(ViewWindow::Statistics);
    settings_.StatisticsViewPosX = statistics.left;
    settings_.StatisticsViewPosY = statistics.top;
}

// Runs at each tick of the timer. The view positions are taken over first, so that a moved view
// counts as a change too. Ten window moves within one second lead to a single save at the next
// tick, and a tick without changes ends at the comparison.
void Phone::SaveIfChanged() {
    StoreViewPositions();
    if (settings_ == lastSaved_) return;
    lastSaved_ = settings_;
    if (parts_.saveSettings) parts_.saveSettings(settings_);
}

}  // namespace vorma
