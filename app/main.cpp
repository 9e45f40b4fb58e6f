// Vorma VideoPhone: one phone per user and desktop session.
#include <QApplication>
#include <cstdio>
#include <filesystem>

#include "ui/AppIcons.h"
#include "ui/AppTitle.h"
#include "app/CommandLine.h"
#include "app/PhoneProgram.h"
#include "app/platform/LauncherActivation.h"
#include "net/PhoneIdentity.h"
#include "app/platform/PlatformSelection.h"
#include "app/SingleInstance.h"
#include "audio/SoundSafeExit.h"
#include "app/TerminationSignals.h"

namespace {

// `vormaphone --fingerprint`: the phone's own key, made if there is none yet.
int PrintFingerprint() {
    const std::filesystem::path folder = vorma::PhoneDataFolder();
    vorma::PhoneIdentity::Status status{};
    const auto identity = vorma::PhoneIdentity::LoadOrCreate(folder, &status);
    if (!identity) {
        std::fprintf(stderr, "vormaphone: no identity in %s: %s\n", folder.c_str(),
                     status == vorma::PhoneIdentity::Status::Unreadable
                         ? "the key file cannot be read"
                         : "the key could not be made");
        return 1;
    }
    std::printf("%s\n", vorma::FingerprintHex(identity->GetFingerprint()).c_str());
    return 0;
}

// The phone's own key and where it keeps its partners' keys, both in the data folder.
vorma::PhoneParts KeyedParts() {
    vorma::PhoneParts parts;
    const std::filesystem::path folder = vorma::PhoneDataFolder();
    vorma::PhoneIdentity::Status status{};
    parts.identity = vorma::PhoneIdentity::LoadOrCreate(folder, &status);
    if (!parts.identity) {
        parts.identityProblem =
            status == vorma::PhoneIdentity::Status::Unreadable
                ? QStringLiteral("The phone's key in %1 cannot be read,\ncalls go without "
                                 "encryption until it is mended or removed.")
                      .arg(QString::fromStdString(
                          (folder / vorma::PhoneIdentity::kKeyFileName).string()))
                : QStringLiteral("The phone's key could not be made,\ncalls go without "
                                 "encryption.");
    }
    if (!folder.empty()) parts.identitiesFile = folder / vorma::PartnerIdentities::kFileName;
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any application object: Qt's X11 platform takes the startup id for itself.
    const QByteArray launcherToken = vorma::LauncherToken();
    vorma::CommandLine commandLine;
    {
        // "--help" and "--version" need no display.
        QCoreApplication parsing(argc, argv);
        commandLine = vorma::ParseCommandLine(parsing.arguments());
    }
    if (commandLine.exit) {
        std::fputs(commandLine.output.toLocal8Bit().constData(), stdout);
        if (!commandLine.error.isEmpty())
            std::fprintf(stderr, "%s\n", commandLine.error.toLocal8Bit().constData());
        return commandLine.exitCode;
    }
    if (commandLine.fingerprint) return PrintFingerprint();
    vorma::SelectQtPlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vormaphone"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(vorma::kDesktopEntryId));
    // The phone ends only through "power", closing its window, a quit request of the
    // desktop or a termination signal, never because its last window was hidden.
    QApplication::setQuitOnLastWindowClosed(false);

    int exitCode = 0;
    {
        // Before the claim: once the rendezvous exists, a signal must find the handler.
        vorma::TerminationSignals terminations;
        vorma::SingleInstance instance;
        if (!instance.Claim({commandLine.callAddress, launcherToken})) return 0;

        QApplication::setWindowIcon(vorma::LoadSkinIcon(vorma::kIconApp));
        vorma::PhoneProgram program({}, KeyedParts());
        QObject::connect(&instance, &vorma::SingleInstance::forwardRequested, &program,
                         &vorma::PhoneProgram::OnForwarded);
        QObject::connect(&terminations, &vorma::TerminationSignals::requested, &program,
                         &vorma::PhoneProgram::Quit);
        QObject::connect(&program, &vorma::PhoneProgram::finished, &app, &QApplication::exit,
                         Qt::QueuedConnection);
        program.Start();
        if (!commandLine.callAddress.isEmpty()) program.Call(commandLine.callAddress);
        exitCode = app.exec();
    }
    // The phone has shut down, its devices are released and the settings and the address
    // book are written: nothing of ours needs the static teardown of the sound libraries.
    vorma::audio::SoundSafeExit(exitCode);
}
