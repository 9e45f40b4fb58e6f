// The main window's twelve skin buttons: created from the button table in creation order,
// placed by the layout, switched between their faces, and reporting clicks as commands.
#pragma once

#include <QObject>
#include <array>

#include "app/mainwindow/ButtonTable.h"

class QWidget;

namespace vorma {

class ImageButton;
class MainWindowSizing;

class MainWindowButtons : public QObject {
    Q_OBJECT
  public:
    // Creates the buttons as children of `window` with their first faces; the strips are
    // loaded for `devicePixelRatio` (0: the application's).
    explicit MainWindowButtons(QWidget* window, qreal devicePixelRatio = 0);

    ImageButton* Button(MainButton id) const { return buttons_[static_cast<std::size_t>(id)]; }

    // Gives a button another command, strip and tooltip, and repaints it.
    void SetFace(MainButton id, const ButtonFace& face);

    // Moves every button to its place for a window of W x H (H the base height); the order
    // follows the direction of the change.
    void Layout(int W, int H, bool narrow, bool growing);

    // Enables "sizeup" and "sizedown" as the size rules say and shows the exstyle face of
    // the current mode.
    void ApplySizing(const MainWindowSizing& sizing);

  signals:
    // A button was clicked; its current command.
    void CommandTriggered(int command);

  private:
    qreal devicePixelRatio_;
    std::array<ImageButton*, kMainButtonCount> buttons_{};
};

}  // namespace vorma
