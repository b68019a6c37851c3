// HelpScript: the help character's script file. A topic starts with a line "[TOPIC]" and runs
// until a line of three characters or fewer (or the end of the file); each line inside is a
// command, its name before the first "=" and its arguments after it:
//
//   MOVETO=x,y          x % of the main window's width from its left, y % of its height from its top
//   MOVEFROMBOTTOM=x,y  x % from the left, y % of the height up from the bottom
//   PIXELSFROMTL=x,y    x, y pixels from the top left corner (TR, BL, BR: the other corners)
//   SPEAK=text          says the text in the speech balloon
//   ACTION=name         plays one of the character's gestures
//   SHOW=TRUE           shows the character ("TRUE" in any case); anything else hides it
//
// Lines that cannot be read as one of these (no "=", an unknown name, a move without two whole
// numbers, nothing to say) are refused: left out of the topic and named in the refusal list,
// which the reader writes to the log. A topic named twice is read from its first header.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

namespace varnolt {

struct HelpCommand {
    enum class Kind {
        MoveTo,
        MoveFromBottom,
        PixelsFromTopLeft,
        PixelsFromBottomLeft,
        PixelsFromTopRight,
        PixelsFromBottomRight,
        Speak,
        Action,
        Show,
    };
    Kind kind = Kind::Speak;
    int x = 0;
    int y = 0;
    QString text;       // SPEAK's words, ACTION's gesture name
    bool show = false;  // SHOW

    bool isMove() const { return kind <= Kind::PixelsFromBottomRight; }
    // Where a move ends on the screen, given the main window's frame.
    QPoint target(const QRect& window) const;
    // The command as a script line (tests and traces).
    QString toLine() const;
};

class HelpScript {
  public:
    // The commands of one topic in a script text; refused lines (with their line numbers) are
    // appended to refused.
    static QList<HelpCommand> parseTopic(const QString& script, const QString& topic,
                                         QStringList* refused = nullptr);
    // The same from a file (8-bit text, read as UTF-8); refused lines are written to the log.
    // A missing or unreadable file gives no commands and found false.
    static QList<HelpCommand> readTopic(const QString& fileName, const QString& topic,
                                        bool* found = nullptr);
    // Reads one command line; false when it cannot be read.
    static bool parseLine(const QString& line, HelpCommand& command);
};

}  // namespace varnolt
