/*
 * Turns the argument list into a CommandLine value and leaves the printing and exiting to the
 * caller. ParseCommandLine() first drops the options that belong to Qt, has QCommandLineParser
 * read the rest, and then looks at help, version, fingerprint and address in that order, the first
 * match deciding. Each failure goes through Refuse(), so errors share one form and one exit code.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QUrl>

#include "addressbook/AddressCheck.h"

namespace vorma {

namespace {

const QString kScheme = QStringLiteral("vormaphone:");

struct Options {
    QCommandLineOption help;
    QCommandLineOption helpAll;
    QCommandLineOption version;
    QCommandLineOption fingerprint;
};

// The options QApplication takes for itself, with a value or without; they are left to it.
QStringList WithoutQtOptions(const QStringList& arguments) {
    static const QStringList withValue{"platform",
                                       "platformpluginpath",
                                       "platformtheme",
                                       "plugin",
                                       "qwindowgeometry",
                                       "qwindowtitle",
                                       "qwindowicon",
                                       "display",
                                       "geometry",
                                       "style",
                                       "stylesheet",
                                       "session",
                                       "name",
                                       "title",
                                       "visual"};
    static const QStringList alone{"reverse", "widgetcount", "nograb", "dograb", "sync"};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // The name loses all its leading dashes, so "-style" and "--style" match the same list
        // entry.
        QString name = a;
        while (name.startsWith('-')) name.remove(0, 1);
        // The program name stays because parse() skips the first argument. After "--" everything
        // is positional, so the rest is copied unread, even a text that looks like a Qt option.
        if (i == 0 || !a.startsWith('-') || a == "--") {
            kept << a;
            if (a == "--") kept << arguments.mid(i + 1);
            if (a == "--") break;
            continue;
        }
        // "-style=fusion" gives "style" and drops one argument; "-style fusion" has no '=' and
        // drops two. If the value is missing at the end, the extra step just ends the loop.
        const QString bare = name.section('=', 0, 0);
        if (withValue.contains(bare)) {
            if (!name.contains('=')) ++i;  // its value follows
            continue;
        }
        // Compared with the whole name: "--sync=1" does not match, stays in the list and is
        // refused by the parser as unknown.
        if (alone.contains(name)) continue;
        kept << a;
    }
    return kept;
}

Options AddOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Vorma VideoPhone: video calls between two computers, without a server."));
    // Makes "-help" mean "--help"; by default Qt would read it as the four short options h, e, l
    // and p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    // Qt adds "--help-all" with "--help"; it shows the same text here.
    Options o{help, QCommandLineOption(QStringLiteral("help-all")), parser.addVersionOption(),
              QCommandLineOption(QStringLiteral("fingerprint"),
                                 QStringLiteral("Prints the fingerprint of the phone's own key, "
                                                "which partners compare to trust it."))};
    // The only option added by hand: the help and version calls register their own, and
    // registering "help-all" again would fail as a duplicate.
    parser.addOption(o.fingerprint);
    parser.addPositionalArgument(
        QStringLiteral("address"),
        QStringLiteral("Calls this address (host or host:port, also as a vormaphone: link); a "
                       "phone that runs already places the call."),
        QStringLiteral("[address]"));
    return o;
}

CommandLine Refuse(const QString& why) {
    CommandLine c;
    c.exit = true;
    c.exitCode = kUsageExitCode;
    c.error = QStringLiteral("vormaphone: %1 (see vormaphone --help)").arg(why);
    return c;
}

}  // namespace

QString AddressFromArgument(const QString& argument) {
    // Without the scheme the argument is no link, so its percent signs and slashes stay as typed.
    if (!argument.startsWith(kScheme, Qt::CaseInsensitive)) return argument;
    QString rest = QUrl::fromPercentEncoding(argument.mid(kScheme.size()).toUtf8());
    if (rest.startsWith(QStringLiteral("//"))) rest.remove(0, 2);
    while (rest.endsWith(QLatin1Char('/'))) rest.chop(1);
    return rest;
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    const Options options = AddOptions(parser);
    // parse() only reports a failure, where process() would print and end the program itself. Line
    // breaks in its message become spaces to keep the error on one line.
    if (!parser.parse(WithoutQtOptions(arguments)))
        return Refuse(parser.errorText().replace('\n', ' '));
    CommandLine c;
    // Asked before the positional arguments are counted, so "--help a b" still prints the help.
    if (parser.isSet(options.help) || parser.isSet(options.helpAll)) {
        c.exit = true;
        c.output = parser.helpText();
        return c;
    }
    if (parser.isSet(options.version)) {
        c.exit = true;
        c.output = QStringLiteral("vormaphone %1\n").arg(QStringLiteral(VORMA_VERSION));
        return c;
    }
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(options.fingerprint)) {
        if (!positional.isEmpty()) return Refuse(QStringLiteral("--fingerprint takes no address"));
        c.fingerprint = true;
        return c;
    }
    if (positional.size() > 1) return Refuse(QStringLiteral("one address at most"));
    if (positional.isEmpty()) return c;
    const QString address = AddressFromArgument(positional.front());
    // The check sees the address after the link form is undone, and a result means it was refused.
    // The message quotes at most 80 characters of it.
    if (const auto problem = AddressProblem(address.toStdString()))
        return Refuse(QStringLiteral("cannot call \"%1\": %2")
                          .arg(address.left(80), QString::fromStdString(*problem)));
    c.callAddress = address;
    return c;
}

}  // namespace vorma
