// The About dialog: banner, picture, product name, version line and contact lines, and
// "My address": where partners can call this phone, with a button that copies it.
#pragma once

#include <QDialog>
#include <functional>

#include "app/prefs/MyAddress.h"

class QLabel;
class QPushButton;

namespace vorma {

// "version: 3.4.1.1060"
QString AboutVersionLine();

class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    // `myAddress` is asked again every second while the dialog is open; without it the
    // dialog has no "My address".
    explicit AboutDialog(QWidget* parent = nullptr, std::function<MyAddressView()> myAddress = {});

    QLabel* VersionLabel() const { return version_; }
    QLabel* MyAddressLabel() const { return address_; }
    QPushButton* CopyButton() const { return copy_; }
    // Shows what `myAddress` says now.
    void RefreshMyAddress();

    // OK and the close box both close it with 1.
    void reject() override { done(1); }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLabel* version_ = nullptr;
    std::function<MyAddressView()> myAddress_;
    QLabel* address_ = nullptr;
    QPushButton* copy_ = nullptr;
    QString copied_;
};

}  // namespace vorma
