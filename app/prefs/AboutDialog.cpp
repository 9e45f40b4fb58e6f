/*
 * Builds the About dialog once, in the constructor, and keeps one part of it live: a timer asks
 * the `myAddress` callback for fresh text. RefreshMyAddress passes the answer on, one string to
 * the label and one to copied_, which the Copy button reads only when it is clicked. Without a
 * callback, address_ and copy_ stay null, so code that uses them must check first. The banner is
 * sized at the very end, when the other contents have settled the dialog's width.
 */
#include "app/prefs/AboutDialog.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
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
    // Starts at the bitmap's natural size, so the layout has a sensible height to work with until
    // FitWidth is called with the dialog's real width.
    Banner(int bitmap, QWidget* parent) : QWidget(parent), picture_(LoadSkinBitmap(bitmap)) {
        setObjectName(QStringLiteral("banner"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        FitWidth(sizeHint().width());
    }
    // Measured in layout units, not bitmap pixels: a pixmap 600 pixels wide with a device pixel
    // ratio of 2 counts as 300.
    QSize sizeHint() const override { return picture_.deviceIndependentSize().toSize(); }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The height that keeps the bitmap's proportions at `width`.
    void FitWidth(int width) {
        const QSize natural = sizeHint();
        // A null pixmap has width 0, and the check keeps it out of the division. Multiplying first
        // keeps the integer result close: a 400 by 100 bitmap at width 600 gets 600 * 100 / 400 =
        // 150.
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

AboutDialog::AboutDialog(QWidget* parent, std::function<MyAddressView()> myAddress)
    : QDialog(parent), myAddress_(std::move(myAddress)) {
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
    // Plain text keeps Qt from reading any of these strings as rich text.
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
    if (myAddress_) {
        auto* group = new QGroupBox(QStringLiteral("My address"), this);
        address_ = new QLabel(group);
        address_->setObjectName(QStringLiteral("myAddress"));
        address_->setTextFormat(Qt::PlainText);
        address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        address_->setWordWrap(true);
        copy_ = new QPushButton(QStringLiteral("Copy"), group);
        connect(copy_, &QPushButton::clicked, this,
                [this] { QGuiApplication::clipboard()->setText(copied_); });
        auto* row = new QHBoxLayout(group);
        row->addWidget(address_, 1);
        row->addWidget(copy_, 0, Qt::AlignTop);
        inner->addWidget(group);
        // The timer is a child of the dialog, so it stops and goes away with it.
        auto* refresh = new QTimer(this);
        connect(refresh, &QTimer::timeout, this, &AboutDialog::RefreshMyAddress);
        refresh->start(1000);
        // Fills the label at once instead of a second later, and lets its text count in the width
        // measured for the banner below.
        RefreshMyAddress();
    }
    inner->addWidget(buttons);
    layout->addLayout(inner);
    // The dialog keeps the width its contents ask for; the banner fills it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Must follow the last addition to the layout, because the size hint covers only what is
    // already in it.
    banner->FitWidth(layout->sizeHint().width());
}

void AboutDialog::RefreshMyAddress() {
    if (!myAddress_) return;
    const MyAddressView view = myAddress_();
    address_->setText(view.shown);
    copied_ = view.copied;
    // With no address there is nothing to copy, even though the label may still show a status
    // line.
    copy_->setEnabled(!copied_.isEmpty());
}

void AboutDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    PlaceDialog(this, parentWidget());
}

}  // namespace vorma
