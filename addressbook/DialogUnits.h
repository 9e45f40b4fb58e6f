// Converts dialog layouts given in dialog units to pixels of the dialog's own font: a unit
// is a quarter of the font's average character width across and an eighth of its height
// down, so the layout grows with the user's font and text keeps fitting its controls.
#pragma once

#include <QFont>
#include <QRect>

namespace vorma {

class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);

    int x(int units) const { return units * baseX_ / 4; }
    int y(int units) const { return units * baseY_ / 8; }
    QRect rect(int left, int top, int width, int height) const {
        return QRect(x(left), y(top), x(width), y(height));
    }

  private:
    int baseX_;
    int baseY_;
};

}  // namespace vorma
