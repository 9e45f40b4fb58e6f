// The modeless "Incoming Call" dialog: shows who calls, blinks its icon and answers Yes
// or No. It closes itself after an answer; the close box answers No. It is placed over
// the main window but is a window of its own, so that a dialog modal to the main window
// (the address book, the options) never blocks it: a ringing call can always be answered.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <functional>

class QLabel;
class QPushButton;

namespace vorma {

class IncomingCallDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kBlinkMs = 700;

    // The two blink phases' pictures (icons 139 and 140), made once per phone: each icon
    // loaded anew would leave its pixmaps in Qt's pixmap cache, a call at a time.
    struct RingPictures {
        QPixmap low;
        QPixmap high;
        static RingPictures Load();
    };

    // `blinkTick` runs on each blink and returns true for the phase of icon 140. `identity`
    // (plain text, may be empty) says how the call travels and who holds the caller's key.
    // `owner` only places the dialog; whoever makes it deletes it.
    IncomingCallDialog(const QString& callerName, const QString& identity,
                       std::function<bool()> blinkTick, RingPictures pictures,
                       const QWidget* owner);

    QString Text() const;
    QString IdentityText() const;
    int ShownIcon() const { return shownIcon_; }
    QPushButton* YesButton() const { return yes_; }
    QPushButton* NoButton() const { return no_; }
    // One blink, as the dialog's timer does it.
    void Blink();

  signals:
    // Emitted once, as the dialog goes away after an answer.
    void answered(bool yes);

  public slots:
    void reject() override;

  protected:
    // Placed again once shown: the style may make it larger than it measured before.
    void showEvent(QShowEvent* event) override;

  private:
    void Answer(bool yes);
    void ShowIcon(int number);

    std::function<bool()> blinkTick_;
    RingPictures pictures_;
    QPointer<const QWidget> owner_;
    QLabel* icon_;
    QLabel* text_;
    QLabel* identity_;
    QPushButton* yes_;
    QPushButton* no_;
    QTimer blink_;
    int shownIcon_ = 0;
    bool answered_ = false;
};

}  // namespace vorma
