// Vorma VideoPhone: one phone per user and desktop session.
#include <QApplication>

#include "ui/AppIcons.h"
#include "ui/AppTitle.h"
#include "app/PhoneProgram.h"
#include "app/platform/PlatformSelection.h"
#include "app/SingleInstance.h"
#include "audio/SoundSafeExit.h"
#include "app/TerminationSignals.h"

int main(int argc, char** argv) {
    vorma::SelectQtPlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vormaphone"));
    QApplication::setApplicationDisplayName(vorma::kAppTitle);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(vorma::kDesktopEntryId));
    // The phone ends only through "power", closing its window, a quit request of the
    // desktop or a termination signal, never because its last window was hidden.
    QApplication::setQuitOnLastWindowClosed(false);

    int exitCode = 0;
    {
        // Before the claim: once the rendezvous exists, a signal must find the handler.
        vorma::TerminationSignals terminations;
        vorma::SingleInstance instance;
        if (!instance.Claim()) return 0;

        QApplication::setWindowIcon(vorma::LoadSkinIcon(vorma::kIconApp));
        vorma::PhoneProgram program;
        QObject::connect(&instance, &vorma::SingleInstance::forwardRequested, &program.GetPhone(),
                         &vorma::Phone::BringForward);
        QObject::connect(&terminations, &vorma::TerminationSignals::requested, &program,
                         &vorma::PhoneProgram::Quit);
        QObject::connect(&program, &vorma::PhoneProgram::finished, &app, &QApplication::exit,
                         Qt::QueuedConnection);
        program.Start();
        exitCode = app.exec();
    }
    // The phone has shut down, its devices are released and the settings and the address
    // book are written: nothing of ours needs the static teardown of the sound libraries.
    vorma::audio::SoundSafeExit(exitCode);
}
