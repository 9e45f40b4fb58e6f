// What the user is told when a file of the phone cannot be read or written: once for a
// file that exists but was not read, and at every failed save, with the offer to try again.
#pragma once

#include <QString>

class QWidget;

namespace vorma {

class IFileProblems {
  public:
    virtual ~IFileProblems() = default;
    // `text` names the file, the system's reason and what the phone does instead.
    virtual void TellUnreadable(const QString& text) = 0;
    // `text` names the file and the system's reason; true: try the save again.
    virtual bool AskRetry(const QString& text) = 0;
};

// The texts, for the file `file` (shown as a path) and the errno `error`.
QString UnreadableBookText(const QString& file, int error);
QString UnreadableSettingsText(const QString& file, int error);
QString BookNotSavedText(const QString& file, int error);
QString SettingsNotSavedText(const QString& file, int error);

// The desktop's message boxes, over `owner` once there is one.
class FileProblemBoxes : public IFileProblems {
  public:
    void SetOwner(QWidget* owner) { owner_ = owner; }
    void TellUnreadable(const QString& text) override;
    bool AskRetry(const QString& text) override;

  private:
    QWidget* owner_ = nullptr;
};

}  // namespace vorma
