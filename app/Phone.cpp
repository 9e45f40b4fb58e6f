#include "Phone.h"

#include <QMetaObject>
#include <QPointer>

#include "CallTimers.h"
#include "IncomingCallDialog.h"
#include "MessageBoxes.h"
#include "RingSound.h"
#include "TrayIconView.h"

namespace vorma {

// Opens the real incoming call dialog over the main window; its answer is posted to the
// controller after the dialog has gone.
class IncomingCallPresenter : public IIncomingCall {
  public:
    IncomingCallPresenter(QWidget* owner, QObject* context,
                          std::function<CallController*()> controller)
        : owner_(owner), context_(context), controller_(std::move(controller)) {}
    ~IncomingCallPresenter() override { Close(); }

    void Open(const QString& callerName) override {
        Close();
        dialog_ = new IncomingCallDialog(
            callerName, [this] { return controller_()->OnIncomingBlinkTick(); }, owner_);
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
    }

    void Close() override { delete dialog_.data(); }

    IncomingCallDialog* Dialog() const { return dialog_; }

  private:
    QWidget* owner_;
    QObject* context_;
    std::function<CallController*()> controller_;
    QPointer<IncomingCallDialog> dialog_;
};

namespace {
constexpr std::uint16_t Port16(std::uint32_t value) {
    return static_cast<std::uint16_t>(value);
}
}  // namespace

Phone::Phone(Settings settings, PhoneParts parts, QObject* parent)
    : QObject(parent),
      settings_(settings),
      parts_(std::move(parts)),
      status_(nullptr, [this] { window_.InvalidateStatusBand(); }),
      events_(this, [this](NetNotification& n) { OnNetNotification(n); }),
      net_(parts_.net),
      callNet_(net_, [this] { return OwnMediaParameters(); }) {
    if (!parts_.boxes) {
        ownBoxes_ = std::make_unique<MessageBoxes>(&window_);
        parts_.boxes = ownBoxes_.get();
    }
    if (!parts_.ring) {
        ownRing_ = std::make_unique<RingSound>();
        parts_.ring = ownRing_.get();
    }
    if (!parts_.tray) {
        ownTray_ = std::make_unique<TrayIconView>([this] { BringForward(); });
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
    status_.SetView(parts_.tray);
    window_.SetStatusSource(&status_);

    CallController::Ports ports{callNet_,
                                window_,
                                status_,
                                parts_.chooser,
                                parts_.ring,
                                parts_.incoming,
                                parts_.boxes,
                                *parts_.timers,
                                parts_.media,
                                [this](std::function<void()> f) {
                                    QMetaObject::invokeMethod(this, std::move(f),
                                                              Qt::QueuedConnection);
                                }};
    controller_ = std::make_unique<CallController>(std::move(ports), Port16(settings_.NetworkPort));

    connect(&window_, &MainWindow::commandIssued, this, &Phone::OnCommand);
    connect(&window_, &MainWindow::closeRequested, this, &Phone::Shutdown);
    connect(&window_, &MainWindow::moved, this, [this](QPoint topLeft) {
        settings_.SelfViewPosX = topLeft.x();
        settings_.SelfViewPosY = topLeft.y();
    });
}

Phone::~Phone() {
    Shutdown();
    // The dialog is a child of the window; let it go first, while its owner still exists.
    ownIncoming_.reset();
}

void Phone::Start() {
    if (started_) return;
    started_ = true;
    // The settings were loaded by whoever made this phone; the window takes its place
    // and size from them.
    window_.ApplySize(settings_, false);
    window_.move(settings_.SelfViewPosX, settings_.SelfViewPosY);
    // The buttons, their tooltips and the skin, the address book and the encoder host
    // are set up here once they exist.
    StartNetwork();
    // The camera starts here once it exists.
    status_.AddIcon();
}

void Phone::StartNetwork() {
    if (!net_.NetInit(events_)) {
        parts_.boxes->Show(
            BoxIcon::Error,
            QStringLiteral("Can't initialize network,\ncheck for drivers installed successfully."));
        controller_->SetConnectAvailable(false);
        window_.SetConnectEnabled(false);
        return;
    }
    if (!net_.StartListener(Port16(settings_.NetworkPort)))
        parts_.boxes->Show(
            BoxIcon::Error,
            QStringLiteral("Can't initialize network,\npossible default port already in use."));
}

void Phone::Shutdown() {
    if (!started_ || stopped_) return;
    stopped_ = true;
    status_.RemoveIcon();
    // The camera stops here once it exists.
    controller_->Shutdown();
    net_.NetShutdown();
    window_.hide();
    if (parts_.saveSettings) parts_.saveSettings(settings_);
    emit finished(0);
}

void Phone::OnNetNotification(NetNotification& n) {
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
            controller_->OnNetLinkClosed(n.error);
            break;
        case NetEvent::NetMessage:
            if (n.message) controller_->OnNetMessage(n.message->Type(), n.message->Payload());
            break;
    }
    // The message is freed with the notification, whatever its type.
}

void Phone::OnCommand(int id) {
    if (!Running()) return;
    switch (id) {
        case command::kMinimize:
            window_.showMinimized();
            return;
        case command::kClose:
            Hide();
            return;
        case command::kPower:
            window_.close();
            return;
        default:
            controller_->OnCommand(id);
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

void Phone::BringForward() {
    if (Running()) window_.BringForward();
}

MediaParameters Phone::OwnMediaParameters() const {
    // Until sound recording and the camera run, this phone announces no media.
    MediaParameters p;
    p.sendsAudio = false;
    p.sendsVideo = false;
    p.width = static_cast<std::int32_t>(settings_.SelfVideoWidth);
    p.height = static_cast<std::int32_t>(settings_.SelfVideoHeight);
    p.bitsPerPixel = 24;
    return p;
}

}  // namespace vorma
