#include "app/PhoneProgram.h"

#include <QCoreApplication>
#include <QEvent>

namespace vorma {

namespace {

SettingsStore MakeStore(const QString& file) {
    return file.isEmpty() ? SettingsStore() : SettingsStore(file);
}

}  // namespace

PhoneProgram::PhoneProgram(ProgramFiles files, PhoneParts parts, QObject* parent)
    : QObject(parent),
      files_(std::move(files)),
      store_(MakeStore(files_.settingsFile)),
      chooser_(book_) {
    // The settings come first: the window takes its place and size from them.
    phone_ = MakePhone(store_, std::move(parts), &chooser_);
    chooser_.SetOwner(&phone_->Window());
    book_.Load(files_.addressBook);
    connect(phone_.get(), &Phone::finished, this, &PhoneProgram::Store);
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

PhoneProgram::~PhoneProgram() {
    if (phone_) phone_->Shutdown();
}

std::unique_ptr<Phone> PhoneProgram::MakePhone(const SettingsStore& store, PhoneParts parts,
                                               IAddressChooser* chooser) {
    Settings settings;
    store.Load(settings);
    if (!parts.chooser) parts.chooser = chooser;
    if (!parts.saveSettings) parts.saveSettings = [&store](const Settings& s) { store.Save(s); };
    return std::make_unique<Phone>(settings, std::move(parts));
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
    if (!stored_) book_.Save(files_.addressBook);
    stored_ = true;
    emit finished(exitCode);
}

}  // namespace vorma
