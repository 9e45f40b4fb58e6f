// The message boxes of the address book dialogs, behind an interface so that tests can
// answer them without a modal loop.
#pragma once

#include <QString>

class QWidget;

namespace vorma {

inline constexpr char kAddressWarningCaption[] = "Warning";

class IMessagePrompt {
  public:
    virtual ~IMessagePrompt() = default;
    // OK and Cancel with an exclamation icon; true for OK.
    virtual bool AskOkCancel(QWidget* owner, const QString& caption, const QString& text) = 0;
    // OK with an information icon.
    virtual void Inform(QWidget* owner, const QString& caption, const QString& text) = 0;
};

// Modal message boxes on the screen.
class QtMessagePrompt final : public IMessagePrompt {
  public:
    bool AskOkCancel(QWidget* owner, const QString& caption, const QString& text) override;
    void Inform(QWidget* owner, const QString& caption, const QString& text) override;
};

}  // namespace vorma
