#include "app/PhoneProgram.h"

#include <QCoreApplication>
#include <QEvent>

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
