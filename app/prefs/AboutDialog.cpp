#include "app/prefs/AboutDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/PlaceDialog.h"
#include "ui/SkinImages.h"

namespace vorma {

namespace {

constexpr int kVersion[4] = {3, 4, 1, 1060};

// The project's contact lines.
constexpr const char* kWebLine = "Source: the Vorma VideoPhone repository (README.md)";
constexpr const char* kMailLine = "Contact: the project's issue tracker";

QLabel* PictureLabel(int bitmap, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(LoadSkinBitmap(bitmap));
    return label;
}

// The banner across the top: its bitmap scaled to the dialog's whole width, in its own
// proportions, however wide the text below makes the dialog.
class Banner : public QWidget {
  public:
    Banner(int bitmap, QWidget* parent) : QWidget(parent), picture_(LoadSkinBitmap(bitmap)) {
        setObjectName(QStringLiteral("banner"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        FitWidth(sizeHint().width());
    }
    QSize sizeHint() const override { return picture_.deviceIndependentSize().toSize(); }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The height that keeps the bitmap's proportions at `width`.
    void FitWidth(int width) {
        const QSize natural = sizeHint();
        if (natural.width() > 0) setFixedHeight(width * natural.height() / natural.width());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(rect(), picture_);
    }

  private:
    QPixmap picture_;
};

}  // namespace

QString AboutVersionLine() {
    return QStringLiteral("version: %1.%2.%3.%4")
        .arg(kVersion[0])
        .arg(kVersion[1])
        .arg(kVersion[2])
        .arg(kVersion[3]);
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Vorma VideoPhone"));
    auto* name = new QLabel(QStringLiteral("Vorma VideoPhone"), this);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    name->setFont(bold);
    version_ = new QLabel(AboutVersionLine(), this);
    version_->setObjectName(QStringLiteral("version"));
    auto* web = new QLabel(QString::fromLatin1(kWebLine), this);
    auto* mail = new QLabel(QString::fromLatin1(kMailLine), this);
    for (QLabel* l : {name, version_, web, mail}) l->setTextFormat(Qt::PlainText);

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(version_);
    text->addSpacing(8);
    text->addWidget(web);
    text->addWidget(mail);
    text->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(PictureLabel(149, this), 0, Qt::AlignTop);
    body->addLayout(text, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(1); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    auto* banner = new Banner(148, this);
    layout->addWidget(banner);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(12, 8, 12, 0);
    inner->addLayout(body);
    inner->addWidget(buttons);
    layout->addLayout(inner);
    // The dialog keeps the width its contents ask for; the banner fills it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    banner->FitWidth(layout->sizeHint().width());
}

void AboutDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    PlaceDialog(this, parentWidget());
}

}  // namespace vorma
