// The program's message boxes behind one interface, so that tests can see and answer them
// without a modal loop: the phone's notices and the address book's questions.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace vorma {

enum class BoxIcon { Warning, Error };

class IMessageBoxes {
  public:
    virtual ~IMessageBoxes() = default;
    // A notice with the program title as caption; the caller goes on at once.
    virtual void Show(BoxIcon icon, const QString& text) = 0;
    // OK and Cancel with an exclamation icon over `owner`; returns once answered, true
    // for OK.
    virtual bool AskOkCancel(QWidget* owner, const QString& caption, const QString& text) = 0;
    // OK with an information icon over `owner`; returns once closed.
    virtual void Inform(QWidget* owner, const QString& caption, const QString& text) = 0;
    // Retry and Discard with a warning icon and the program title as caption, over the
    // notices' owner; returns once answered, true for Retry.
    virtual bool AskRetry(const QString& text) = 0;
    // Yes and No with a warning icon and the program title as caption, No the default,
    // without a nested event loop: `answer` runs later on the main thread, never from
    // inside AskYesNo.
    virtual void AskYesNo(const QString& text, std::function<void(bool)> answer) = 0;
};

// Message boxes on the screen; every text is shown as plain text.
class MessageBoxes final : public IMessageBoxes {
  public:
    // `window`: the owner of the notices (none: they stand alone).
    explicit MessageBoxes(QWidget* window = nullptr) : window_(window) {}

    void Show(BoxIcon icon, const QString& text) override;
    bool AskOkCancel(QWidget* owner, const QString& caption, const QString& text) override;
    void Inform(QWidget* owner, const QString& caption, const QString& text) override;
    bool AskRetry(const QString& text) override;
    void AskYesNo(const QString& text, std::function<void(bool)> answer) override;

  private:
    QPointer<QWidget> window_;
};

}  // namespace vorma
