// The program's command line:
//   vormaphone [ADDRESS | vormaphone:ADDRESS]
//   vormaphone --fingerprint
// calls ADDRESS ("host" or "host:port") at start, or has the phone that runs already call
// it; "--help" and "--version" print and end the program with 0; anything else it does
// not know ends it with one line on standard error and 2. Options are added in
// AddOptions() and read in ParseCommandLine(), nowhere else.
#pragma once

#include <QString>
#include <QStringList>

namespace vorma {

struct CommandLine {
    // Set: print `output` and `error` and end with `exitCode` instead of running.
    bool exit = false;
    int exitCode = 0;
    QString output;       // for standard output
    QString error;        // one line for standard error
    QString callAddress;  // empty: no call
    // "--fingerprint": print the phone's own key's fingerprint instead of running.
    bool fingerprint = false;
};

inline constexpr int kUsageExitCode = 2;

// `arguments` with the program name first, as QCoreApplication::arguments() gives them.
CommandLine ParseCommandLine(const QStringList& arguments);

// "vormaphone:host:port", "vormaphone://host:port/" and "host:port" all give "host:port";
// the scheme's name in any case, and the link's percent escapes are undone.
QString AddressFromArgument(const QString& argument);

}  // namespace vorma
