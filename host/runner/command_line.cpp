/*
 * Turns the process's argument list into one text and takes such a text apart again, so that our
 * own command line and one sent by another start are searched the same way. Splitting and joining
 * follow one set of quoting rules and have to change together. The searches split first, so they
 * look at the arguments and not at the program path. A list stood in by a test replaces the real
 * arguments for the functions that read the process's own.
 */
#include "command_line.h"

#include <QCoreApplication>

namespace qz {
namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Empty means nothing is stood in, and the readers below fall back to QCoreApplication's
// arguments.
QStringList& testArguments() {
    static QStringList args;
    return args;
}

} // namespace

QStringList SplitCommandLine(const QString& commandLine) {
    const qsizetype n = commandLine.size();
    qsizetype i = 0;
    // The program path: quoted up to the next quote, else up to the first blank; no escapes.
    if (i < n && commandLine[i] == u'"') {
        ++i;
        while (i < n && commandLine[i++] != u'"') {
        }
    } else {
        while (i < n && !isBlank(commandLine[i])) ++i;
    }

    QStringList out;
    while (true) {
        while (i < n && isBlank(commandLine[i])) ++i;
        if (i >= n) break;
        QString arg;
        int quotes = 0; // odd: inside a quoted run
        // A blank ends the argument only while the count is even: a" "b c gives "a b" and then
        // "c".
        while (i < n && !(isBlank(commandLine[i]) && quotes % 2 == 0)) {
            const QChar c = commandLine[i];
            if (c == u'\\') {
                qsizetype slashes = 0;
                while (i < n && commandLine[i] == u'\\') ++slashes, ++i;
                // Three backslashes and a quote give one backslash and a plain quote; two give one
                // backslash and a quote that still groups. A run before anything else is kept
                // whole.
                if (i < n && commandLine[i] == u'"') {
                    arg += QString(slashes / 2, u'\\');
                    if (slashes % 2) { // an escaped quote is a plain character
                        arg += u'"';
                        ++i;
                    }
                    // an even run leaves the quote to the branch below
                } else {
                    arg += QString(slashes, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                ++quotes;
                ++i;
                // Runs of quotes: every third quote of a run that began inside quotes is a
                // literal quote; a pair closes and reopens nothing.
                while (i < n && commandLine[i] == u'"') {
                    if (++quotes == 3) {
                        arg += u'"';
                        quotes = 0;
                    }
                    ++i;
                }
                // A closed pair counts from zero again. An argument written as "" adds no
                // character, yet is still appended below as an empty one.
                if (quotes == 2) quotes = 0;
                continue;
            }
            arg += c;
            ++i;
        }
        out.append(arg);
    }
    return out;
}

QString JoinCommandLine(const QStringList& arguments) {
    QString out;
    for (qsizetype k = 0; k < arguments.size(); ++k) {
        const QString& a = arguments[k];
        // The path gets no escapes, because SplitCommandLine ends it at the next quote without
        // undoing any.
        if (k == 0) {
            out += u'"' + a + u'"';
            continue;
        }
        out += u' ';
        // An empty argument needs quotes, or it would vanish between the blanks. Backslashes alone
        // need none, as they are literal without a quote after them.
        if (!a.isEmpty() && !a.contains(u' ') && !a.contains(u'\t') && !a.contains(u'"')) {
            out += a;
            continue;
        }
        out += u'"';
        qsizetype slashes = 0;
        for (QChar c : a) {
            if (c == u'\\') {
                ++slashes;
                continue;
            }
            if (c == u'"') {
                // The held-back backslashes are doubled and one more escapes the quote: one
                // backslash and a quote become three and a quote.
                out += QString(slashes * 2 + 1, u'\\');
                out += u'"';
            } else {
                out += QString(slashes, u'\\');
                out += c;
            }
            slashes = 0;
        }
        // A single trailing backslash would otherwise escape the closing quote and run this
        // argument into the next.
        out += QString(slashes * 2, u'\\'); // before the closing quote
        out += u'"';
    }
    return out;
}

bool HasSwitch(const QString& commandLine, const QString& switchText) {
    const QStringList args = SplitCommandLine(commandLine);
    for (const QString& a : args)
        if (a.compare(switchText, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QByteArray ArgUtf8(const QString& argument) {
    const QString cut = argument.left(32767);
    if (cut.isEmpty() || !cut.isValidUtf16()) return {};
    return cut.toUtf8();
}

QStringList ArgumentsUtf8() {
    QStringList args = testArguments().isEmpty() ? QCoreApplication::arguments() : testArguments();
    QStringList out;
    // A rejected argument stays as an empty entry, so the later ones keep their positions.
    for (qsizetype k = 1; k < args.size(); ++k) out.append(QString::fromUtf8(ArgUtf8(args[k])));
    return out;
}

QString ProcessCommandLine() {
    return JoinCommandLine(testArguments().isEmpty() ? QCoreApplication::arguments() : testArguments());
}

void SetProcessArgumentsForTest(const QStringList& arguments) { testArguments() = arguments; }

QString FindLinkArg(const QString& commandLine) {
    const QStringList args = SplitCommandLine(commandLine);
    for (const QString& a : args)
        if (a.left(7).compare(QLatin1String("mivora:"), Qt::CaseInsensitive) == 0) return a;
    return {};
}

} // namespace qz
