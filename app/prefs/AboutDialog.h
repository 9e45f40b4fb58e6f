// The About dialog: banner, picture, product name, version line and contact lines.
#pragma once

#include <QDialog>

class QLabel;

namespace vorma {

// "version: 3.4.1.1060"
QString AboutVersionLine();

class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* VersionLabel() const { return version_; }

    // OK and the close box both close it with 1.
    void reject() override { done(1); }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QLabel* version_ = nullptr;
};

}  // namespace vorma
