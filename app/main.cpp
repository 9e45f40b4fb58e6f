// Vorma VideoPhone: one phone per user and desktop session.
#include <QApplication>

#include "AppIcons.h"
#include "AppTitle.h"
#include "Phone.h"
#include "PlatformSelection.h"
#include "Settings.h"
#include "SingleInstance.h"

int main(int argc, char** argv) {
    vorma::SelectQtPlatform();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vormaphone"));
    QApplication::setApplicationDisplayName(vorma::kAppTitle);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(vorma::kDesktopEntryId));
    // The phone ends only through "power" or closing its window, never because its last
    // window was hidden.
    QApplication::setQuitOnLastWindowClosed(false);

    vorma::SingleInstance instance;
    if (!instance.Claim()) return 0;

    QApplication::setWindowIcon(vorma::AppIcon(vorma::kIconApp));
    vorma::Settings settings;
    vorma::Phone phone(settings);
    QObject::connect(&instance, &vorma::SingleInstance::forwardRequested, &phone,
                     &vorma::Phone::BringForward);
    QObject::connect(&phone, &vorma::Phone::finished, &app, &QApplication::exit,
                     Qt::QueuedConnection);
    phone.Start();
    phone.Window().show();
    return app.exec();
}
