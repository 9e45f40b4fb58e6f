#include "app/PhoneProgram.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QStandardPaths>
#include <system_error>

#include "app/call/LogLines.h"
#include "app/platform/LauncherActivation.h"
#include "files/AtomicFile.h"

namespace vorma {

namespace {

SettingsStore MakeStore(const QString& file) {
    return file.isEmpty() ? SettingsStore() : SettingsStore(file);
}

// The book of earlier versions, read from the folder the phone was started in, becomes
// the per-user one the first time; the old file stays for older versions and for
// vormabook users who name it.
void TakeOverOldBook(const std::filesystem::path& book) {
    std::error_code e;
    const std::filesystem::path old = kAddressBookFileName;
    if (std::filesystem::exists(book, e) || !std::filesystem::is_regular_file(old, e)) return;
    const files::ReadResult read = files::ReadWholeFile(old, AddressBook::kMaxFileSize);
    if (read.status != files::ReadResult::Status::Read || read.longer) return;
    std::filesystem::create_directories(book.parent_path(), e);
    const int error = files::WriteWholeFile(book, read.bytes, 0600);
    if (error == 0)
        qCInfo(lcCall).noquote() << "address book taken over from"
                                 << QString::fromStdString(std::filesystem::absolute(old, e))
                                 << "into" << QString::fromStdString(book.string());
    else
        qCWarning(lcCall).noquote() << "could not take over address.book:" << qt_error_string(error);
}

}  // namespace

PhoneProgram::PhoneProgram(ProgramFiles files, PhoneParts parts, QObject* parent)
    : QObject(parent),
      files_(std::move(files)),
      boxes_(parts.boxes ? parts.boxes : &ownBoxes_),
      store_(MakeStore(files_.settingsFile)),
      chooser_(book_) {
    // The settings come first: the window takes its place and size from them.
    phone_ = MakePhone(std::move(parts));
    chooser_.SetOwner(&phone_->Window());
    chooser_.SetOnClosed([this] { SaveBook(false); });
    LoadBook();
    connect(phone_.get(), &Phone::finished, this, &PhoneProgram::Store);
    connect(phone_.get(), &Phone::historyRequested, this, &PhoneProgram::ShowHistory);
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

PhoneProgram::~PhoneProgram() {
    if (phone_) phone_->Shutdown();
}

std::unique_ptr<Phone> PhoneProgram::MakePhone(PhoneParts parts) {
    files::RemoveStaleTemporaries(store_.filePath().toStdString());
    Settings settings;
    const SettingsStore::LoadResult loaded = store_.Load(settings);
    using Status = SettingsStore::LoadResult::Status;
    if (loaded.status == Status::TooLarge || loaded.status == Status::Unreadable) {
        settingsWritable_ = false;
        boxes_->Show(BoxIcon::Warning, UnreadableSettingsText(store_.filePath(), loaded.error));
    }
    if (!parts.chooser) parts.chooser = &chooser_;
    if (!parts.callLog && !files_.callHistory.empty()) {
        LoadHistory();
        callLogger_ = std::make_unique<CallLogger>(
            history_, [] { return QDateTime::currentMSecsSinceEpoch(); },
            [this](const CallRecord&) { SaveHistory(); });
        parts.callLog = callLogger_.get();
    }
    if (!parts.saveSettings)
        parts.saveSettings = [this](const Settings& s) { SaveSettings(s); };
    return std::make_unique<Phone>(settings, std::move(parts));
}

std::filesystem::path DefaultAddressBook() {
    return std::filesystem::path(
               QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                   .toStdString()) /
           "vormaphone" / kAddressBookFileName;
}

void PhoneProgram::LoadBook() {
    if (files_.addressBook.empty()) {
        files_.addressBook = DefaultAddressBook();
        TakeOverOldBook(files_.addressBook);
    }
    files::RemoveStaleTemporaries(files_.addressBook);
    const AddressBook::LoadResult loaded = book_.Load(files_.addressBook);
    bookOnDisk_ = book_.ToBytes();
    bookFileExists_ = loaded.status != AddressBook::LoadResult::Status::Missing;
    if (loaded.status == AddressBook::LoadResult::Status::Unreadable) {
        bookWritable_ = false;
        boxes_->Show(BoxIcon::Warning, 
            UnreadableBookText(QString::fromStdString(files_.addressBook.string()), loaded.error));
    }
}

std::filesystem::path ProgramFiles::DefaultCallHistoryFile() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return {};
    return std::filesystem::path(data.toStdString()) / "vormaphone" / "calls.history";
}

void PhoneProgram::LoadHistory() {
    files::RemoveStaleTemporaries(files_.callHistory);
    // A file too large is read as far as the bound; its last calls may be lost, no more.
    const files::ReadResult read = files::ReadWholeFile(files_.callHistory, CallHistory::kMaxFileSize);
    if (read.status == files::ReadResult::Status::Read) history_ = CallHistory::FromBytes(read.bytes);
}

void PhoneProgram::SaveHistory() {
    std::error_code ignored;
    std::filesystem::create_directories(files_.callHistory.parent_path(), ignored);
    // The history is the phone's own record: a failed save is not worth a question.
    files::WriteWholeFile(files_.callHistory, history_.ToBytes(), 0600);
    if (historyWindow_) historyWindow_->Refresh();
}

void PhoneProgram::ShowHistory() {
    if (!historyWindow_) {
        historyWindow_ = new CallHistoryWindow(
            history_,
            [this](const CallRecord& r) {
                phone_->Controller().PlaceCall(AddressChoice{r.name, r.address});
            },
            [this](const CallRecord& r) { AddToBook(r); }, &phone_->Window());
        historyWindow_->setAttribute(Qt::WA_DeleteOnClose);
    }
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

void PhoneProgram::AddToBook(const CallRecord& record) {
    const std::string address = record.address.toStdString();
    for (const AddressEntry& e : book_.valid())
        if (FieldText(e.Address) == address) return;  // there already
    if (book_.count >= AddressBook::kMaxEntries) {
        boxes_->Show(BoxIcon::Warning, QStringLiteral("The address book is full."));
        return;
    }
    const QString name = record.name.isEmpty() ? record.address : record.name;
    book_.entries[book_.count++] = MakeAddressEntry(name.toStdString(), address, "");
    SaveBook(false);
}

void PhoneProgram::SaveSettings(const Settings& settings) {
    if (!settingsWritable_) return;
    SaveWithRetry([this, &settings] { return store_.Save(settings); }, &SettingsNotSavedText,
                  store_.filePath());
}

void PhoneProgram::SaveBook(bool always) {
    // While the phone runs only a change is written; at the end the book always is, but
    // an empty book never becomes a file where there was none.
    if (!bookWritable_ || (!always && book_.ToBytes() == bookOnDisk_)) return;
    if (!bookFileExists_ && book_.count == 0) return;
    SaveWithRetry(
        [this] {
            std::error_code ignored;
            std::filesystem::create_directories(files_.addressBook.parent_path(), ignored);
            const int error = book_.Save(files_.addressBook).error;
            if (error == 0) {
                bookOnDisk_ = book_.ToBytes();
                bookFileExists_ = true;
            }
            return error;
        },
        &BookNotSavedText, QString::fromStdString(files_.addressBook.string()));
}

void PhoneProgram::SaveWithRetry(const std::function<int()>& save,
                                 QString (*text)(const QString& file, int error),
                                 const QString& file) {
    // A save asked for while the user is being asked about a failed one waits for that
    // answer; the retry then writes what is current.
    if (saving_) return;
    saving_ = true;
    for (int error = save(); error != 0 && boxes_->AskRetry(text(file, error));)
        error = save();
    saving_ = false;
}

void PhoneProgram::Start() {
    phone_->Start();
    phone_->Window().show();
}

void PhoneProgram::Call(const QString& address) {
    if (!phone_->CallAddress(address)) qCInfo(lcCall) << "not calling" << address << "- the phone is not idle";
}

void PhoneProgram::OnForwarded(const QString& callAddress, const QByteArray& activationToken) {
    phone_->BringForward();
    ActivateWithToken(phone_->Window().windowHandle(), activationToken);
    if (!callAddress.isEmpty()) Call(callAddress);
}

void PhoneProgram::Quit() {
    phone_->Shutdown();
}

bool PhoneProgram::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() ||
        !phone_->Running())
        return QObject::eventFilter(watched, event);
    // The phone's shutdown closes its views itself; `finished` then ends the event loop.
    Quit();
    return true;
}

void PhoneProgram::Store(int exitCode) {
    // The phone has saved its settings; the address book follows them.
    if (!stored_) SaveBook(true);
    stored_ = true;
    emit finished(exitCode);
}

}  // namespace vorma
