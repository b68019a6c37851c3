/*
 * Reads the help character's script: a text file of bracketed topic headers, each followed by
 * NAME=arguments command lines. parseTopic finds a topic's header and parses the lines after it
 * until a short line ends the topic. readTopic loads the file as UTF-8, hands it to parseTopic and
 * logs any lines that were refused. HelpCommand::target turns a move's numbers into a screen point
 * on a given window frame, and toLine writes a command back in script form.
 */
#include "screens/help/HelpScript.h"

#include <QFile>
#include <QLoggingCategory>

namespace varnolt {

Q_LOGGING_CATEGORY(helpLog, "varnolt.help")

namespace {

// A line this short ends a topic (a blank line, or a separator such as "---").
constexpr int kTopicEndLength = 3;

// Accepts exactly two comma-separated integers, with spaces allowed around each, such as "25, 40";
// anything else fails.
bool parsePair(const QString& arguments, int& x, int& y) {
    const QStringList parts = arguments.split(QLatin1Char(','));
    if (parts.size() != 2) return false;
    bool okX = false;
    bool okY = false;
    x = parts[0].trimmed().toInt(&okX);
    y = parts[1].trimmed().toInt(&okY);
    return okX && okY;
}

}  // namespace

QPoint HelpCommand::target(const QRect& window) const {
    // Percentages drop their fraction.
    const int px = int(qint64(window.width()) * x / 100);
    const int py = int(qint64(window.height()) * y / 100);
    switch (kind) {
        case Kind::MoveTo:
            return {window.left() + px, window.top() + py};
        case Kind::MoveFromBottom:
            // QRect::bottom() is top + height − 1, so "from bottom" counts from the last pixel
            // row. The same applies to right().
            return {window.left() + px, window.bottom() - py};
        case Kind::PixelsFromTopLeft:
            return {window.left() + x, window.top() + y};
        case Kind::PixelsFromBottomLeft:
            return {window.left() + x, window.bottom() - y};
        case Kind::PixelsFromTopRight:
            return {window.right() - x, window.top() + y};
        case Kind::PixelsFromBottomRight:
            return {window.right() - x, window.bottom() - y};
        default:
            return window.topLeft();
    }
}

QString HelpCommand::toLine() const {
    static const char* const kNames[] = {"MOVETO",       "MOVEFROMBOTTOM", "PIXELSFROMTL",
                                         "PIXELSFROMBL", "PIXELSFROMTR",   "PIXELSFROMBR",
                                         "SPEAK",        "ACTION",         "SHOW"};
    // Indexes the names by the enum's value, so the array follows the Kind order.
    const QString name = QLatin1String(kNames[int(kind)]);
    if (isMove()) return QStringLiteral("%1=%2,%3").arg(name).arg(x).arg(y);
    if (kind == Kind::Show) return name + (show ? QStringLiteral("=TRUE") : QStringLiteral("=FALSE"));
    return name + QLatin1Char('=') + text;
}

bool HelpScript::parseLine(const QString& line, HelpCommand& command) {
    const int equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) return false;
    // Command names are case-insensitive, and spaces around the name and arguments are ignored.
    const QString name = line.left(equals).trimmed().toUpper();
    const QString arguments = line.mid(equals + 1).trimmed();
    static const QList<QPair<QString, HelpCommand::Kind>> kMoves = {
        {QStringLiteral("MOVETO"), HelpCommand::Kind::MoveTo},
        {QStringLiteral("MOVEFROMBOTTOM"), HelpCommand::Kind::MoveFromBottom},
        {QStringLiteral("PIXELSFROMTL"), HelpCommand::Kind::PixelsFromTopLeft},
        {QStringLiteral("PIXELSFROMBL"), HelpCommand::Kind::PixelsFromBottomLeft},
        {QStringLiteral("PIXELSFROMTR"), HelpCommand::Kind::PixelsFromTopRight},
        {QStringLiteral("PIXELSFROMBR"), HelpCommand::Kind::PixelsFromBottomRight},
    };
    for (const auto& [moveName, kind] : kMoves) {
        if (name != moveName) continue;
        command = HelpCommand();
        command.kind = kind;
        // Returns false for a malformed pair, although the kind is already set in command.
        return parsePair(arguments, command.x, command.y);
    }
    command = HelpCommand();
    if (name == QLatin1String("SPEAK") || name == QLatin1String("ACTION")) {
        command.kind = name == QLatin1String("SPEAK") ? HelpCommand::Kind::Speak
                                                      : HelpCommand::Kind::Action;
        command.text = arguments;
        // SPEAK or ACTION with nothing after the '=' is refused.
        return !arguments.isEmpty();
    }
    if (name == QLatin1String("SHOW")) {
        command.kind = HelpCommand::Kind::Show;
        // Only TRUE, in any case, shows the character; any other argument hides it, and SHOW is
        // never refused.
        command.show = arguments.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
        return true;
    }
    return false;
}

QList<HelpCommand> HelpScript::parseTopic(const QString& script, const QString& topic,
                                          QStringList* refused) {
    QList<HelpCommand> commands;
    // Only the topic is upper-cased; a header in the file must already be upper case to match. The
    // trimmed line must equal the header exactly.
    const QString header = QLatin1Char('[') + topic.toUpper() + QLatin1Char(']');
    const QStringList lines = script.split(QLatin1Char('\n'));
    int at = 0;
    while (at < lines.size() && lines[at].trimmed() != header) ++at;
    // If no header matches, at is past the end and the loop never runs, giving an empty list.
    for (++at; at < lines.size(); ++at) {
        const QString line = lines[at].trimmed();
        if (line.size() <= kTopicEndLength) break;
        HelpCommand command;
        if (parseLine(line, command))
            commands.append(command);
        else if (refused)
            refused->append(QStringLiteral("line %1: %2").arg(at + 1).arg(line));
    }
    return commands;
}

QList<HelpCommand> HelpScript::readTopic(const QString& fileName, const QString& topic,
                                         bool* found) {
    // found reports whether the file could be opened, not whether the topic was in it.
    if (found) *found = false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing file fails silently; only a file that exists but cannot be opened is logged.
        if (file.exists())
            qCWarning(helpLog, "The help script %s cannot be read: %s", qUtf8Printable(fileName),
                      qUtf8Printable(file.errorString()));
        return {};
    }
    if (found) *found = true;
    QStringList refused;
    const QList<HelpCommand> commands =
        parseTopic(QString::fromUtf8(file.readAll()), topic, &refused);
    for (const QString& line : refused)
        qCWarning(helpLog, "Help script %s, topic %s: refused %s", qUtf8Printable(fileName),
                  qUtf8Printable(topic), qUtf8Printable(line));
    return commands;
}

}  // namespace varnolt
