/*
 * Creates the buttons from the table and keeps a pointer to each under its id; placing, enabling
 * and changing faces go through that array. A click passes from the ImageButton through this
 * object's CommandTriggered signal, and SetFace decides which command the next click carries.
 */
#include "app/mainwindow/MainWindowButtons.h"

#include <QWidget>

#include "ui/ImageButton.h"
#include "app/mainwindow/MainWindowLayout.h"
#include "app/mainwindow/MainWindowSizing.h"
#include "ui/SkinImages.h"

namespace vorma {

MainWindowButtons::MainWindowButtons(QWidget* window, qreal devicePixelRatio)
    : QObject(window), devicePixelRatio_(devicePixelRatio) {
    for (const ButtonSpec& def : MainButtons()) {
        const ButtonFace& face = def.faces[0];
        // The window owns the buttons as their parent; the array only points to them. Qt derives
        // tab order and stacking from the order of creation, so the table's order matters here
        // too.
        auto* button = new ImageButton(QString::fromLatin1(def.windowText), face.command,
                                       LoadSkinBitmap(face.bitmap, devicePixelRatio_),
                                       QString::fromLatin1(face.tooltip), window);
        button->resize(def.size);
        connect(button, &ImageButton::CommandTriggered, this, &MainWindowButtons::CommandTriggered);
        buttons_[static_cast<std::size_t>(def.id)] = button;
    }
}

void MainWindowButtons::SetFace(MainButton id, const ButtonFace& face) {
    ImageButton* button = Button(id);
    button->SetCommand(face.command);
    button->SetStrip(LoadSkinBitmap(face.bitmap, devicePixelRatio_));
    button->setToolTip(QString::fromLatin1(face.tooltip));
}

void MainWindowButtons::Layout(int W, int H, bool narrow, bool growing) {
    for (MainButton id : MainButtonMoveOrder(growing))
        Button(id)->setGeometry(MainButtonRect(id, W, H, narrow));
}

void MainWindowButtons::ApplySizing(const MainWindowSizing& sizing) {
    Button(MainButton::SizeUp)->setEnabled(sizing.SizeUpEnabled());
    Button(MainButton::SizeDown)->setEnabled(sizing.SizeDownEnabled());
    // Comparing the commands avoids loading the strip again when the mode has not changed.
    if (Button(MainButton::ExStyle)->Command() != sizing.ExStyleButton().command)
        SetFace(MainButton::ExStyle, sizing.ExStyleButton());
}

}  // namespace vorma
