// The running program around one phone: loads the settings and the address book before
// the phone starts, and stores each again after every change and once the phone has shut
// down. A file that exists but could not be read is never saved over in that run; a
// failed save is told, with the offer to try again.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <memory>

#include "addressbook/AddressBook.h"
#include "app/AddressBookCallChooser.h"
#include "app/FileProblems.h"
#include "app/Phone.h"
#include "app/history/CallHistory.h"
#include "app/history/CallHistoryWindow.h"
#include "app/settings/SettingsStore.h"
#include "ui/MessageBoxes.h"

namespace vorma {

struct ProgramFiles {
    // Empty: the per-user settings file.
    QString settingsFile;
    // Empty: the per-user book, DefaultAddressBook(); an "address.book" in the current
    // folder is taken over into it (copied, the old file left) while it does not exist.
    std::filesystem::path addressBook;
    // Empty: no call history is kept.
    std::filesystem::path callHistory = DefaultCallHistoryFile();

    // calls.history in the phone's data folder ($XDG_DATA_HOME/vormaphone/).
    static std::filesystem::path DefaultCallHistoryFile();
};

// $XDG_DATA_HOME/vormaphone/address.book (~/.local/share/vormaphone/address.book).
std::filesystem::path DefaultAddressBook();

class PhoneProgram : public QObject {
    Q_OBJECT

  public:
    // `parts` as for Phone; without a chooser the connect command chooses from the
    // address book.
    explicit PhoneProgram(ProgramFiles files = {}, PhoneParts parts = {},
                          QObject* parent = nullptr);
    ~PhoneProgram() override;

    // Starts the phone and shows its window.
    void Start();
    // Calls `address` as the connect button would; a phone in a call only comes forward.
    void Call(const QString& address);
    // Another start asked this phone to come forward, with the launcher's token, and to
    // call `callAddress` unless that is empty.
    void OnForwarded(const QString& callAddress, const QByteArray& activationToken);
    // Shuts the phone down and stores everything, then `finished`; for a quit request of
    // the desktop or a termination signal.
    void Quit();
    Phone& GetPhone() { return *phone_; }
    AddressBook& Book() { return book_; }

  signals:
    // The phone has shut down and everything is stored.
    void finished(int exitCode);

  protected:
    // The application's quit request would try to close every window, and the partner
    // and statistics views refuse that; it is turned into Quit().
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::unique_ptr<Phone> MakePhone(PhoneParts parts);
    void LoadBook();
    void LoadHistory();
    void SaveHistory();
    void ShowHistory();
    void AddToBook(const CallRecord& record);
    void SaveSettings(const Settings& settings);
    void SaveBook(bool always);
    // Runs `save` (0 or an errno) until it succeeds or the user gives up.
    void SaveWithRetry(const std::function<int()>& save,
                       QString (*text)(const QString& file, int error), const QString& file);
    void Store(int exitCode);

    ProgramFiles files_;
    // The phone's own message boxes tell read and save failures (PhoneParts::boxes).
    MessageBoxes ownBoxes_;
    IMessageBoxes* boxes_;
    SettingsStore store_;
    AddressBook book_;
    AddressBookCallChooser chooser_;
    std::unique_ptr<Phone> phone_;
    bool settingsWritable_ = true;
    bool bookWritable_ = true;
    std::vector<std::uint8_t> bookOnDisk_;  // the bytes last read or saved
    bool bookFileExists_ = false;           // read at start or saved since
    bool saving_ = false;
    CallHistory history_;
    std::unique_ptr<CallLogger> callLogger_;
    QPointer<CallHistoryWindow> historyWindow_;
    bool stored_ = false;
};

}  // namespace vorma
