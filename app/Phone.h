// One running phone: its settings, the connection manager, the call controller, the
// status line and icon, and the main window, with the start-up and shutdown sequences.
// Several phones can live in one process (tests call one phone from another).
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "CallController.h"
#include "CallNetwork.h"
#include "CallPorts.h"
#include "ConnectionManager.h"
#include "MainWindow.h"
#include "QueuedNetEvents.h"
#include "Settings.h"
#include "StatusTray.h"

namespace vorma {

class CallTimers;
class MessageBoxes;
class RingSound;
class TrayIconView;
class IncomingCallPresenter;

// What a phone is built with. Each null part is replaced by the real one.
struct PhoneParts {
    IMessageBoxes* boxes = nullptr;
    IRing* ring = nullptr;
    IIncomingCall* incoming = nullptr;
    ITrayView* tray = nullptr;
    ITimers* timers = nullptr;
    // No chooser: the connect command does nothing.
    IAddressChooser* chooser = nullptr;
    // No media hook: calls run without media.
    IMediaHook* media = nullptr;
    NetConfig net;
    // Stores the settings at shutdown; unset stores nothing.
    std::function<void(const Settings&)> saveSettings;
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

    MainWindow& Window() { return window_; }
    CallController& Controller() { return *controller_; }
    StatusTray& Status() { return status_; }
    ConnectionManager& Net() { return net_; }
    Settings& CurrentSettings() { return settings_; }

  signals:
    void finished(int exitCode);

  private:
    void StartNetwork();
    void OnNetNotification(NetNotification& n);
    void Hide();
    MediaParameters OwnMediaParameters() const;

    Settings settings_;
    PhoneParts parts_;
    MainWindow window_;
    std::unique_ptr<MessageBoxes> ownBoxes_;
    std::unique_ptr<RingSound> ownRing_;
    std::unique_ptr<TrayIconView> ownTray_;
    std::unique_ptr<CallTimers> ownTimers_;
    std::unique_ptr<IncomingCallPresenter> ownIncoming_;
    StatusTray status_;
    QueuedNetEvents events_;
    ConnectionManager net_;
    CallNetwork callNet_;
    std::unique_ptr<CallController> controller_;
    bool started_ = false;
    bool stopped_ = false;
};

}  // namespace vorma
