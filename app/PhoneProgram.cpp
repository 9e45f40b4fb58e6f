#include "app/PhoneProgram.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QStandardPaths>

#include "files/AtomicFile.h"

namespace vorma {

namespace {

SettingsStore MakeStore(const QString& file) {
    return file.isEmpty() ? SettingsStore() : SettingsStore(file);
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

void PhoneProgram::LoadBook() {
    files::RemoveStaleTemporaries(files_.addressBook);
    const AddressBook::LoadResult loaded = book_.Load(files_.addressBook);
    bookOnDisk_ = book_.ToBytes();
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
    // While the phone runs only a change is written; at the end the book always is.
    if (!bookWritable_ || (!always && book_.ToBytes() == bookOnDisk_)) return;
    SaveWithRetry(
        [this] {
            const int error = book_.Save(files_.addressBook).error;
            if (error == 0) bookOnDisk_ = book_.ToBytes();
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
