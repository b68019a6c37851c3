// Reading the help character's script: topics, commands, refused lines, and where moves end.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QFile>

#include "screens/help/HelpScript.h"

namespace varnolt {
namespace {

// Turning commands back into script lines with toLine lets a whole topic be compared as one string
// list.
QStringList lines(const QList<HelpCommand>& commands) {
    QStringList out;
    for (const HelpCommand& c : commands) out << c.toLine();
    return out;
}

TEST(HelpScript, TopicsCommandsAndRefusedLines) {
    // Both "---" (three characters or fewer) and the blank line end a topic, so the SPEAK after
    // the blank is never read. The lower-case name and spaces around "=" and "," are still
    // accepted, and text after the first "=" is kept whole.
    const QString script = QStringLiteral(
        "[LOGIN]\n"
        "MOVETO=50,20\n"
        "SPEAK=Hello\n"
        "---\n"
        "[MAIN]\n"
        "moveto = 10 , 90\n"
        "SHOW=true\n"
        "SPEAK=Say x=1, then y=2.\n"
        "JUMP\n"                      // no "=": refused
        "DANCE=fast\n"                // unknown name: refused
        "MOVEFROMBOTTOM=ten,5\n"      // not a number: refused
        "PIXELSFROMTR=5\n"            // one number: refused
        "SPEAK=\n"                    // nothing to say: refused
        "ACTION=Wave\n"
        "SHOW=1\n"
        "\n"
        "SPEAK=after the end of the topic\n"
        "[MAIN]\n"
        "SPEAK=the second header is never read\n");
    struct Case {
        const char* topic;
        QStringList commands;
        int refused;
    };
    // Topic names match in any case ("main" finds [MAIN]). "SHOW=1" reads as hide, so it comes
    // back as SHOW=FALSE, and an unknown topic gives no commands and no refusals.
    const std::vector<Case> cases = {
        {"LOGIN", {"MOVETO=50,20", "SPEAK=Hello"}, 0},
        {"main",
         {"MOVETO=10,90", "SHOW=TRUE", "SPEAK=Say x=1, then y=2.", "ACTION=Wave", "SHOW=FALSE"},
         5},
        {"MISSING", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        QStringList refused;
        EXPECT_EQ(lines(HelpScript::parseTopic(script, QLatin1String(c.topic), &refused)), c.commands);
        EXPECT_EQ(refused.size(), c.refused) << refused.join(QLatin1Char('|')).toStdString();
    }
    QStringList refused;
    HelpScript::parseTopic(script, QStringLiteral("MAIN"), &refused);
    ASSERT_FALSE(refused.isEmpty());
    // Refusals count lines from 1 over the whole script, not the topic: JUMP is the script's ninth
    // line.
    EXPECT_EQ(refused.first(), QStringLiteral("line 9: JUMP"));
}

TEST(HelpScript, MovesEndRelativeToTheMainWindow) {
    // The MOVEFROMBOTTOM case takes 25 % of 801, which is 200.25 and becomes 200. Its 10 % of 601
    // becomes 60, measured up from 650, giving 590. The corner cases subtract from 900 and 650, so
    // 30,40 gives 870 and 610.
    const QRect window(100, 50, 801, 601);  // right 900, bottom 650
    struct Case {
        const char* line;
        QPoint target;
    };
    const std::vector<Case> cases = {
        {"MOVETO=50,10", {100 + 400, 50 + 60}},  // fractions dropped: 400.5 -> 400, 60.1 -> 60
        {"MOVEFROMBOTTOM=25,10", {100 + 200, 650 - 60}},
        {"PIXELSFROMTL=30,40", {130, 90}},
        {"PIXELSFROMBL=30,40", {130, 610}},
        {"PIXELSFROMTR=30,40", {870, 90}},
        {"PIXELSFROMBR=30,40", {870, 610}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        HelpCommand command;
        ASSERT_TRUE(HelpScript::parseLine(QLatin1String(c.line), command));
        EXPECT_TRUE(command.isMove());
        EXPECT_EQ(command.target(window), c.target);
    }
}

TEST(HelpScript, AMissingFileGivesNothing) {
    QTemporaryDir dir;
    bool found = true;
    EXPECT_TRUE(HelpScript::readTopic(dir.filePath(QStringLiteral("none.wiz")),
                                      QStringLiteral("MAIN"), &found)
                    .isEmpty());
    EXPECT_FALSE(found);
    QFile file(dir.filePath(QStringLiteral("help.wiz")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // CRLF line ends still split correctly. The BROKEN line is refused, but found stays true
    // because the file was read.
    file.write("[MAIN]\r\nSPEAK=Hi\r\nBROKEN\r\n");
    file.close();
    EXPECT_EQ(lines(HelpScript::readTopic(file.fileName(), QStringLiteral("MAIN"), &found)),
              QStringList{QStringLiteral("SPEAK=Hi")});
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace varnolt
