// The modeless "Incoming Call" dialog: shows who calls, blinks its icon and answers Yes
// or No. It closes itself after an answer; the close box answers No.
#pragma once

#include <QDialog>
#include <QPixmap>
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

    // `blinkTick` runs on each blink and returns true for the phase of icon 140.
    IncomingCallDialog(const QString& callerName, std::function<bool()> blinkTick,
                       RingPictures pictures, QWidget* parent);

    QString Text() const;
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
    QLabel* icon_;
    QLabel* text_;
    QPushButton* yes_;
    QPushButton* no_;
    QTimer blink_;
    int shownIcon_ = 0;
    bool answered_ = false;
};

}  // namespace vorma
