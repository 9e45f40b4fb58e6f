// An owner-drawn skin button: draws one image of its vertical strip (normal, pressed,
// disabled) and carries a window text, a command number and a tooltip.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace vorma {

class ImageButton : public QAbstractButton {
    Q_OBJECT
  public:
    ImageButton(const QString& windowText, int command, const QPixmap& strip,
                const QString& toolTip, QWidget* parent);

    int Command() const { return command_; }
    void SetCommand(int command) { command_ = command; }
    void SetStrip(const QPixmap& strip);
    const QPixmap& Strip() const { return strip_; }
    // 0 normal, 1 pressed, 2 disabled: the strip image drawn now.
    int ImageIndex() const;

    QSize sizeHint() const override { return size(); }

  signals:
    // Clicked, with the button's command number.
    void CommandTriggered(int command);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int command_;
    QPixmap strip_;
};

}  // namespace vorma
