// One running phone: its settings, the connection manager, the call controller, the
// status line and icon, and the main window, with the start-up and shutdown sequences.
// Several phones can live in one process (tests call one phone from another).
#pragma once

#include <QAction>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/PartnerWindow.h"
#include "app/SelfPicture.h"
#include "app/call/CallController.h"
#include "app/call/CallNetwork.h"
#include "app/call/CallNotifier.h"
#include "app/call/CallPorts.h"
#include "app/call/PartnerIdentities.h"
#include "app/call/QueuedNetEvents.h"
#include "app/call/StatusTray.h"
#include "net/ConnectionManager.h"
#include "net/PhoneIdentity.h"
#include "app/mainwindow/MainWindow.h"
#include "app/mainwindow/MainWindowSizing.h"
#include "app/media/MediaFlow.h"
#include "app/media/PhoneMedia.h"
#include "app/prefs/MyAddress.h"
#include "app/prefs/PreferencesHost.h"
#include "app/settings/Settings.h"
#include "app/stats/StatisticsView.h"
#include "net/ConnectionManager.h"
#include "net/PortMapper.h"
#include "ui/WindowLayout.h"

namespace vorma {

class CallTimers;
class DBusNotifications;
class PhonePreferences;
class RingSound;
class TrayIconView;
struct TrayActions;
class IncomingCallPresenter;

// What a phone is built with. Each null part is replaced by the real one.
struct PhoneParts {
    IMessageBoxes* boxes = nullptr;
    IRing* ring = nullptr;
    IIncomingCall* incoming = nullptr;
    ITrayView* tray = nullptr;
    ITimers* timers = nullptr;
    // The desktop's notification service; null: the session bus's.
    INotificationService* notifications = nullptr;
    // No chooser: the connect command does nothing.
    IAddressChooser* chooser = nullptr;
    // No media hook: the phone's own media flow, built with `mediaDevices`; with one, the
    // calls' media go to it and the phone has no camera.
    IMediaHook* media = nullptr;
    MediaDevices mediaDevices;
    NetConfig net;
    // The phone's own key for encrypted calls; null: the phone speaks only the plain
    // protocol.
    std::shared_ptr<const PhoneIdentity> identity;
    // Where the partners' identities are kept; empty: in memory only.
    std::filesystem::path identitiesFile;
    // Told in a warning box at start when set (why the phone has no key).
    QString identityProblem;
    // Stores the settings at shutdown; unset stores nothing.
    std::function<void(const Settings&)> saveSettings;
    // No log: calls are not recorded.
    ICallLog* callLog = nullptr;
};

class Phone : public QObject {
    Q_OBJECT

  public:
    explicit Phone(Settings settings, PhoneParts parts = {}, QObject* parent = nullptr);
    ~Phone() override;

    // The main window's creation: places the window, starts the network and listens,
    // adds the icon. Failures are reported in message boxes; the phone runs on.
    void Start();
    // The main window's destruction, once; then `finished(0)`.
    void Shutdown();
    bool Running() const { return started_ && !stopped_; }

    // A command of the main window's buttons.
    void OnCommand(int id);
    // Restore, show, raise and activate the main window.
    void BringForward();
    // Calls `address` as the connect button does with that address chosen; false (and
    // nothing done) while the phone is not idle or cannot call.
    bool CallAddress(const QString& address);
    // What the tray icon's menu does with this phone.
    TrayActions TrayMenuActions();

    MainWindow& Window() { return window_; }
    CallController& Controller() { return *controller_; }
    StatusTray& Status() { return status_; }
    CallNotifier& Notifier() { return *notifier_; }
    ConnectionManager& Net() { return net_; }
    PortMapper& Mapper() { return mapper_; }
    // What "My address" in the About dialog shows now.
    MyAddressView MyAddress() const;
    // The network's notifications on their way to the main thread.
    const QueuedNetEvents& Events() const { return events_; }
    Settings& CurrentSettings() { return settings_; }
    PartnerIdentities& Identities() { return identities_; }
    // Hands the "OnlyKnownCallers" and "PlainCallsAllowed" settings to the call controller
    // and the network; for calls started afterwards.
    void ApplyCallPolicy();
    // The phone's own media flow; null when the phone was built with another media hook.
    MediaFlow* Media() { return flow_; }
    // The three windows' rectangles and snapping, shared by all of them.
    WindowLayout& Layout() { return layout_; }
    StatisticsView* Statistics() const { return statisticsView_.data(); }
    // The partner view while a call shows the partner's pictures; else null.
    PartnerView* Partner() const { return partner_.View(); }
    PreferencesHost& Preferences();

    // The call's actions: Mute (M) and Camera off (V), checkable and enabled during a
    // call; Call History. In the main window's and the partner view's right-click menus.
    QAction* MuteAction() const { return muteAction_; }
    QAction* CameraOffAction() const { return cameraOffAction_; }
    QAction* HistoryAction() const { return historyAction_; }
    // What the indicator over the own picture says ("Muted", "Camera off"); empty: hidden.
    QString CallStateText() const;

  signals:
    void finished(int exitCode);
    // The user asked for the call history (the program shows it).
    void historyRequested();

  private:
    void BuildMedia();
    void StartNetwork();
    // Starts or ends the router's port mapping as "AutoPortMapping" says.
    void ApplyPortMapping();
    void OnNetNotification(NetNotification& n);
    void Hide();

    // The main window's own controls: buttons, scale, mode, dragging, the statistics view
    // and the preferences dialogs.
    void SetUpWindowControls();
    void SetUpCallActions();
    // The actions and the indicator follow the call and the media's state.
    void UpdateCallActions();
    bool OnWindowCommand(int id);
    void AfterCameraStart();
    void ApplyWindowSize();
    void ChangeScale(bool up);
    void SetAdvancedMode(bool advanced);
    void OpenStatistics();
    void CloseStatistics();
    // Asks whether the codes were compared, then marks the partner's identity verified.
    void AskToMarkPartnerVerified();
    void RefreshStatistics();
    void OpenOptions();
    void OpenCompression();
    void OpenAbout();
    // The last places of the partner and statistics views, for saving.
    void StoreViewPositions();
    // Hands the settings to saveSettings when they differ from those last handed on.
    void SaveIfChanged();

    QAction* muteAction_ = nullptr;
    QAction* cameraOffAction_ = nullptr;
    QAction* historyAction_ = nullptr;
    QLabel* callStateLabel_ = nullptr;
    Settings settings_;
    Settings lastSaved_;
    // Settings changed by the user (dialogs, sizes, window places) are saved within a
    // second, so that nothing is lost when the display or the program ends abruptly.
    QTimer saveTimer_;
    PhoneParts parts_;
    MainWindow window_;
    std::unique_ptr<MessageBoxes> ownBoxes_;
    std::unique_ptr<RingSound> ownRing_;
    std::unique_ptr<TrayIconView> ownTray_;
    std::unique_ptr<CallTimers> ownTimers_;
    std::unique_ptr<IncomingCallPresenter> ownIncoming_;
    std::unique_ptr<DBusNotifications> ownNotifications_;
    std::unique_ptr<CallNotifier> notifier_;
    StatusTray status_;
    QueuedNetEvents events_;
    ConnectionManager net_;
    PortMapper mapper_;
    bool mapping_ = false;  // the mapper was started
    CallNetwork callNet_;
    PartnerIdentities identities_;
    NoAddressChooser noChooser_;
    NoCallLog noCallLog_;
    WindowLayout layout_;
    PartnerWindow partner_;
    std::unique_ptr<ConnectionMediaNet> mediaNet_;
    std::unique_ptr<IMediaWindow> mediaWindow_;
    std::unique_ptr<IPhoneMedia> media_;
    MediaFlow* flow_ = nullptr;  // media_ when it is the phone's own media flow
    std::unique_ptr<PreferencesHost> preferences_;
    PhonePreferences* ownPreferences_ = nullptr;  // preferences_ over the own media flow
    std::unique_ptr<SelfPicture> selfPicture_;
    std::unique_ptr<CallController> controller_;
    MainWindowSizing sizing_{settings_};
    StatisticsSnapshot statisticsSnapshot_;
    QPointer<StatisticsView> statisticsView_;
    bool started_ = false;
    bool stopped_ = false;
};

}  // namespace vorma
