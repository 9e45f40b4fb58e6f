// The running program around one phone: loads the settings and the address book before
// the phone starts, and stores both again once it has shut down.
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>

#include "addressbook/AddressBook.h"
#include "app/AddressBookCallChooser.h"
#include "app/Phone.h"
#include "app/settings/SettingsStore.h"

namespace vorma {

struct ProgramFiles {
    // Empty: the per-user settings file.
    QString settingsFile;
    std::filesystem::path addressBook = kAddressBookFileName;
};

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
    static std::unique_ptr<Phone> MakePhone(const SettingsStore& store, PhoneParts parts,
                                            IAddressChooser* chooser);
    void Store(int exitCode);

    ProgramFiles files_;
    SettingsStore store_;
    AddressBook book_;
    AddressBookCallChooser chooser_;
    std::unique_ptr<Phone> phone_;
    bool stored_ = false;
};

}  // namespace vorma
