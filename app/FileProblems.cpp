/*
 * Builds the messages about unreadable and unsaved files by putting the path and the reason for
 * the errno value into fixed sentences.
 */
#include "app/FileProblems.h"

#include <cerrno>
#include <cstring>


namespace vorma {
namespace {

QString Reason(int error) {
    // A fixed text names the limit, which the system's message would leave out. Other codes use
    // strerror(), whose text is in the locale's encoding.
    if (error == EFBIG) return QStringLiteral("it is larger than 1 MiB");
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

QString UnreadableBookText(const QString& file, int error) {
    // Both values go into one arg() call, which replaces the markers in a single pass. A file
    // named "a%2.txt" keeps its name; with two chained calls the reason would land inside it.
    return QStringLiteral(
               "The address book \"%1\" could not be read: %2.\n\n"
               "It is shown empty, and nothing is saved over the file while the phone runs, "
               "so that its entries are kept.")
        .arg(file, Reason(error));
}

QString UnreadableSettingsText(const QString& file, int error) {
    return QStringLiteral(
               "The settings file \"%1\" could not be read: %2.\n\n"
               "The phone uses its default settings, and nothing is saved over the file while "
               "it runs.")
        .arg(file, Reason(error));
}

// Ends in a question, so it needs a prompt with two answers, unlike the texts for unreadable
// files.
QString BookNotSavedText(const QString& file, int error) {
    return QStringLiteral(
               "The address book could not be saved to \"%1\": %2.\n\n"
               "The file holds the entries of the last save. Try again?")
        .arg(file, Reason(error));
}

QString SettingsNotSavedText(const QString& file, int error) {
    return QStringLiteral(
               "The settings could not be saved to \"%1\": %2.\n\n"
               "The file holds the settings of the last save. Try again?")
        .arg(file, Reason(error));
}

}  // namespace vorma
