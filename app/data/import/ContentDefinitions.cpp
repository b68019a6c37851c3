/*
 * Turns the bytes of the three content-pack definition files into line records and collects one
 * error per bad line. parseFile does the per-line work that all three formats share. It strips a
 * byte-order mark and line endings, skips blank lines, and rejects invalid UTF-8 and control
 * characters. It then gives a FieldCutter over the line's text to a format-specific parser, which
 * consumes fields in order and leaves the first fault in the cutter; a line is kept only if its
 * cutter is still clean at the end. Theme item lines end in nested bracket chunks, which are split
 * apart by their runs of closing brackets, from words down to phonemes. readFile finds each file
 * in a folder and reports unreadable ones.
 */
#include "ContentDefinitions.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include "ContentPackWriter.h"

#include <limits>

namespace varnolt {

namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Accepts an optional leading "-" and at most ten digits after trimming; the length cap keeps
// toLongLong in range, and the 64-bit value is then checked against int. For example "2147483648"
// passes the digit checks but exceeds the int maximum and is refused; "-" alone and "+5" are
// refused; and "00000000001" is refused by the length cap although its value is small.
bool parseInt(const QString& text, int* value) {
    const QString t = text.trimmed();
    qsizetype i = t.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (i == t.size() || t.size() - i > 10) return false;
    for (qsizetype j = i; j < t.size(); ++j)
        if (t[j] < QLatin1Char('0') || t[j] > QLatin1Char('9')) return false;
    const qint64 wide = t.toLongLong();
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return false;
    *value = int(wide);
    return true;
}

// Texts go into the database as they are; a NUL or other control character would be stored by
// one backend and refused by another, and has no place in a name or definition anyway.
qsizetype controlCharacterAt(const QString& text) {
    // A tab is also a control character, so a tab anywhere in a line makes the line an error.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i].category() == QChar::Other_Control) return i;
    return -1;
}

bool hasBracket(const QString& text) {
    return text.contains(QLatin1Char('[')) || text.contains(QLatin1Char(']'));
}

// Cuts one line into its fields from left to right. Every cut either yields the field or records
// the first fault; later cuts after a fault do nothing.
class FieldCutter {
  public:
    explicit FieldCutter(const QString& line) : m_rest(line) {}

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    const QString& rest() const { return m_rest; }
    // Always returns false, so a caller can fail and return in one statement; keeping only the
    // first message points the report at the fault that stopped the line.
    bool fail(const QString& message) {
        if (m_error.isEmpty()) m_error = message;
        return false;
    }

    // A plain field up to the next ",": it must be there, and the field holds no brackets.
    bool field(const QString& what, QString* out, bool mayBeEmpty = false) {
        if (!ok()) return false;
        // Takes the text up to the first comma and consumes the comma with it: with rest
        // "en,Greet_BEG,[Hi],..." the field is "en" and rest becomes "Greet_BEG,[Hi],...".
        const qsizetype at = m_rest.indexOf(QLatin1Char(','));
        if (at < 0)
            return fail(QStringLiteral("the %1 is missing or not followed by \",\"").arg(what));
        return take(what, m_rest.left(at), at + 1, out, mayBeEmpty);
    }

    // The last plain field: all that is left.
    bool lastField(const QString& what, QString* out) {
        if (!ok()) return false;
        if (m_rest.isEmpty()) return fail(QStringLiteral("the %1 is missing").arg(what));
        // Everything left counts as the field, so a stray ",x" after a last number makes it fail
        // as not a whole number.
        return take(what, m_rest, m_rest.size(), out, false);
    }

    bool number(const QString& what, int* value, bool last = false) {
        QString text;
        if (!(last ? lastField(what, &text) : field(what, &text))) return false;
        // parseInt trims, so spaces around a number are allowed.
        if (!parseInt(text, value))
            return fail(QStringLiteral("the %1 %2 is not a whole number").arg(what, quoted(text)));
        return true;
    }

    // "[" text "]", then a "," unless the line ends there.
    bool bracketed(const QString& what, QString* out, bool mayBeEmpty = false) {
        if (!ok()) return false;
        if (!m_rest.startsWith(QLatin1Char('[')))
            return fail(QStringLiteral("the %1 is missing or does not start with \"[\"").arg(what));
        // The field ends at the first "]", so it cannot hold "]" itself: with rest "[Hi,
        // there],WORD" the field is "Hi, there" and rest becomes "WORD".
        const qsizetype close = m_rest.indexOf(QLatin1Char(']'));
        if (close < 0) return fail(QStringLiteral("the %1 has no closing \"]\"").arg(what));
        *out = m_rest.mid(1, close - 1);
        m_rest.remove(0, close + 1);
        if (m_rest.startsWith(QLatin1Char(',')))
            m_rest.remove(0, 1);
        else if (!m_rest.isEmpty())
            return fail(QStringLiteral("the %1 is not followed by \",\"").arg(what));
        if (!mayBeEmpty && out->isEmpty()) return fail(QStringLiteral("the %1 is empty").arg(what));
        return true;
    }

    bool atEnd() {
        // Anything left after the last field is reported, quoted.
        if (ok() && !m_rest.isEmpty())
            return fail(QStringLiteral("unexpected text at the end: %1").arg(quoted(m_rest)));
        return ok();
    }

  private:
    bool take(const QString& what, const QString& field, qsizetype used, QString* out,
              bool mayBeEmpty) {
        // take advances rest by used, which includes the comma for field and the whole rest for
        // lastField.
        if (!mayBeEmpty && field.isEmpty())
            return fail(QStringLiteral("the %1 is empty").arg(what));
        // A plain field holding a bracket is refused, so a bracketed field that lost its opening
        // "[" is caught rather than split at one of its commas.
        if (hasBracket(field))
            return fail(QStringLiteral("the %1 %2 holds \"[\" or \"]\"").arg(what, quoted(field)));
        *out = field;
        m_rest.remove(0, used);
        return true;
    }

    QString m_rest;
    QString m_error;
};

bool levelOf(FieldCutter& cut, const QString& text, int* level) {
    // Letter case is ignored by comparing upper-cased text, so "beg", "Beg" and "BEG" all give 1.
    const QString upper = text.toUpper();
    if (upper == QLatin1String("BEG"))
        *level = 1;
    else if (upper == QLatin1String("INT"))
        *level = 2;
    else if (upper == QLatin1String("ADV"))
        *level = 3;
    else
        return cut.fail(
            QStringLiteral("unknown level %1 (BEG, INT or ADV expected)").arg(quoted(text)));
    return true;
}

bool genderOf(FieldCutter& cut, const QString& text, int* male) {
    const QString upper = text.toUpper();
    if (upper == QLatin1String("MALE"))
        *male = 1;
    else if (upper == QLatin1String("FEMALE"))
        *male = 0;
    else
        return cut.fail(
            QStringLiteral("unknown gender %1 (MALE or FEMALE expected)").arg(quoted(text)));
    return true;
}

bool itemTypeOf(FieldCutter& cut, const QString& text, int* type) {
    const QString upper = text.toUpper();
    // Maps onto the stored ThemeItemKind values; the two copy kinds cannot be written in a file.
    if (upper == QLatin1String("SENTENCE"))
        *type = ThiSentence;
    else if (upper == QLatin1String("WORD"))
        *type = ThiWord;
    else if (upper == QLatin1String("ROLEPLAY"))
        *type = ThiRolePlay;
    else
        return cut.fail(QStringLiteral("unknown item kind %1 (WORD, SENTENCE or ROLEPLAY expected)")
                            .arg(quoted(text)));
    return true;
}

// "[code,start,stop,display]"
bool parsePhoneme(FieldCutter& cut, const QString& chunk, const QString& where, ThemeItemPhoneme* phoneme) {
    if (!chunk.startsWith(QLatin1Char('[')))
        return cut.fail(
            QStringLiteral("%1: phoneme %2 does not start with \"[\"").arg(where, quoted(chunk)));
    // Drops the first and last character, so the caller must have cut the chunk at a closing "]".
    // "[-17,0,10,1]" gives -17, 0, 10 and 1; a fifth value or an empty one fails.
    const QStringList values = chunk.mid(1, chunk.size() - 2).split(QLatin1Char(','));
    int numbers[4] = {};
    bool good = values.size() == 4;
    for (int i = 0; good && i < 4; ++i) good = parseInt(values[i], &numbers[i]);
    if (!good)
        return cut.fail(
            QStringLiteral("%1: phoneme %2 needs four whole numbers (code, start, stop, display)")
                .arg(where, quoted(chunk)));
    *phoneme = {numbers[0], numbers[1], numbers[2], numbers[3]};
    return true;
}

// "[name,stress,phonemes]"
bool parseSyllable(FieldCutter& cut, const QString& chunk, const QString& where,
                   ThemeItemSyllable* syllable) {
    if (!chunk.startsWith(QLatin1Char('[')))
        return cut.fail(
            QStringLiteral("%1 does not start with \"[\": %2").arg(where, quoted(chunk)));
    // The inner cutter sees the syllable without its outer brackets, e.g.
    // "hel,1,[-17,0,10,1][3,10,20,1]"; its faults are copied to the line's cutter.
    FieldCutter inner(chunk.mid(1, chunk.size() - 2));
    inner.field(where + QStringLiteral(" name"), &syllable->name);
    inner.number(where + QStringLiteral(" stress"), &syllable->stress);
    if (!inner.ok()) return cut.fail(inner.error());
    QString phonemes = inner.rest();
    // Each pass cuts one phoneme at the next "]": first "[-17,0,10,1]", then "[3,10,20,1]".
    while (phonemes.contains(QLatin1Char(']'))) {
        const qsizetype end = phonemes.indexOf(QLatin1Char(']')) + 1;
        ThemeItemPhoneme phoneme;
        if (!parsePhoneme(cut, phonemes.left(end), where, &phoneme)) return false;
        syllable->phonemes.append(phoneme);
        phonemes.remove(0, end);
    }
    // A syllable needs at least one phoneme, and any text not ending in "]" is left over and
    // reported.
    if (!phonemes.isEmpty() || syllable->phonemes.isEmpty())
        return cut.fail(QStringLiteral("%1 has no phonemes or text after them").arg(where));
    return true;
}

// "[word,syllables]" where the chunk ends with the "]]]" that closes a phoneme, a syllable and
// the word.
bool parseWord(FieldCutter& cut, const QString& chunk, const QString& where, ThemeItemWord* word) {
    if (!chunk.startsWith(QLatin1Char('[')))
        return cut.fail(
            QStringLiteral("%1 does not start with \"[\": %2").arg(where, quoted(chunk)));
    // For "[hello,[hel,1,[...]][lo,0,[...]]]" the inner text is "hello," followed by the
    // syllables, whose final run of closing brackets is now one shorter.
    FieldCutter inner(chunk.mid(1, chunk.size() - 2));
    if (!inner.field(where + QStringLiteral(" text"), &word->word)) return cut.fail(inner.error());
    QString syllables = inner.rest();
    // The first "]]" closes a phoneme and its syllable, so each cut yields one whole syllable
    // chunk, including its last "]".
    while (syllables.contains(QStringLiteral("]]"))) {
        const qsizetype end = syllables.indexOf(QStringLiteral("]]")) + 2;
        ThemeItemSyllable syllable;
        const QString label =
            QStringLiteral("%1, syllable %2").arg(where).arg(word->syllables.size() + 1);
        if (!parseSyllable(cut, syllables.left(end), label, &syllable)) return false;
        word->syllables.append(syllable);
        syllables.remove(0, end);
    }
    if (!syllables.isEmpty())
        return cut.fail(
            QStringLiteral("%1 has text after its syllables: %2").arg(where, quoted(syllables)));
    return true;
}

bool parseWords(FieldCutter& cut, QString rest, QList<ThemeItemWord>* words) {
    const QString close = QStringLiteral("]]]");
    // The first "]]]" closes a phoneme, a syllable and a word, so each cut yields one word chunk,
    // numbered from 1 in the error labels.
    while (rest.contains(close)) {
        const qsizetype end = rest.indexOf(close) + close.size();
        ThemeItemWord word;
        if (!parseWord(cut, rest.left(end), QStringLiteral("word %1").arg(words->size() + 1),
                       &word))
            return false;
        words->append(word);
        rest.remove(0, end);
    }
    if (!rest.isEmpty())
        return cut.fail(QStringLiteral("unexpected text after the words: %1").arg(quoted(rest)));
    return true;
}

bool parseThemeItemLine(FieldCutter& cut, ThemeItemLine* line) {
    QString theme;
    QString kindText;
    QString genderText;
    cut.field(QStringLiteral("accent name"), &line->accentName);
    cut.field(QStringLiteral("theme field"), &theme);
    if (!cut.ok()) return false;
    // The theme is split at the first underscore, so a theme name cannot contain one: "Greet_BEG"
    // gives Greet and level 1, while "My_Theme_BEG" asks for level "Theme_BEG" and fails. An
    // underscore at position 0 would leave an empty theme name and is refused as well.
    const qsizetype underscore = theme.indexOf(QLatin1Char('_'));
    if (underscore <= 0)
        return cut.fail(
            QStringLiteral("the theme field %1 is not theme name \"_\" level").arg(quoted(theme)));
    line->themeName = theme.left(underscore);
    if (!levelOf(cut, theme.mid(underscore + 1), &line->level)) return false;
    cut.bracketed(QStringLiteral("item name"), &line->itemName);
    // Each conversion runs only when its field was actually cut; after an earlier fault the field
    // call returns false and the conversion is skipped.
    if (cut.field(QStringLiteral("item kind"), &kindText))
        itemTypeOf(cut, kindText, &line->itemType);
    if (cut.field(QStringLiteral("gender"), &genderText)) genderOf(cut, genderText, &line->male);
    if (cut.bracketed(QStringLiteral("file name"), &line->fileName) &&
        !isPlainFileName(line->fileName))
        cut.fail(QStringLiteral("the file name %1 is not one plain file name (no folders, \"..\", "
                                "\":\" or control characters)")
                     .arg(quoted(line->fileName)));
    cut.field(QStringLiteral("type field"), &line->kindField, true);
    cut.bracketed(QStringLiteral("definition"), &line->definition, true);
    if (!cut.ok()) return false;
    if (line->itemType == ThiRolePlay)
        line->kind = line->kindField.toUpper() == QLatin1String("TEACHER") ? QStringLiteral("T")
                                                                           : QStringLiteral("S");
    else
        line->kind = line->kindField;
    // Whatever follows the definition's comma is the run of word chunks; an empty rest gives a
    // line with no words.
    return parseWords(cut, cut.rest(), &line->words);
}

bool parseAssessmentLine(FieldCutter& cut, AssessmentLine* line) {
    QString levelText;
    QString genderText;
    cut.field(QStringLiteral("accent name"), &line->accentName);
    cut.field(QStringLiteral("assessment name"), &line->assessmentName);
    if (cut.field(QStringLiteral("level"), &levelText)) levelOf(cut, levelText, &line->level);
    if (cut.field(QStringLiteral("gender"), &genderText)) genderOf(cut, genderText, &line->male);
    cut.bracketed(QStringLiteral("item name"), &line->itemName);
    // Here the last field is bracketed and may be followed by more text, so leftover text has to
    // be checked explicitly.
    return cut.atEnd();
}

bool parseMinimalPairLine(FieldCutter& cut, MinimalPairLine* line) {
    QString genderText;
    cut.field(QStringLiteral("accent name"), &line->accentName);
    cut.bracketed(QStringLiteral("lesson name"), &line->lessonName);
    if (cut.field(QStringLiteral("gender"), &genderText)) genderOf(cut, genderText, &line->male);
    cut.bracketed(QStringLiteral("first word"), &line->firstWord);
    cut.bracketed(QStringLiteral("second word"), &line->secondWord);
    cut.number(QStringLiteral("first phoneme"), &line->firstPhoneme);
    // The last number takes all that remains, so no separate end check is needed.
    cut.number(QStringLiteral("second phoneme"), &line->secondPhoneme, true);
    return cut.ok();
}

template <typename TLine, typename TParseLine>
DefinitionFile<TLine> parseFile(const QByteArray& content, const QString& fileName,
                                 TParseLine parseLine) {
    DefinitionFile<TLine> file;
    file.found = true;
    QByteArray text = content;
    // A UTF-8 byte-order mark is dropped only at the very start of the file.
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    const QList<QByteArray> rawLines = text.split('\n');
    for (qsizetype i = 0; i < rawLines.size(); ++i) {
        QByteArray raw = rawLines[i];
        if (raw.endsWith('\r')) raw.chop(1);
        // Whitespace-only lines are neither records nor errors, but they still count toward line
        // numbers, because the number comes from the raw index.
        if (raw.trimmed().isEmpty()) continue;
        ++file.recordLines;
        const int number = int(i + 1);
        // A fresh stateless decoder for each line limits the UTF-8 check to this line, so one bad
        // byte sequence fails only its own line.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString lineText = decoder(raw);
        FieldCutter cut(lineText);
        TLine line;
        line.lineNumber = number;
        if (decoder.hasError())
            cut.fail(QStringLiteral("the line is not valid UTF-8 text"));
        else if (const qsizetype at = controlCharacterAt(lineText); at >= 0)
            cut.fail(QStringLiteral("the line holds the control character U+%1 at column %2")
                         .arg(lineText[at].unicode(), 4, 16, QLatin1Char('0'))
                         .arg(at + 1));
        else
            parseLine(cut, &line);
        // A line with any fault is dropped entirely, even when most of its fields were filled.
        if (cut.ok())
            file.lines.append(line);
        else
            file.errors.append(QStringLiteral("%1 line %2: %3")
                                   .arg(fileName, QString::number(number), cut.error()));
    }
    return file;
}

template <typename TFile, typename TParse>
TFile readFile(const QString& folder, const QString& name, TParse parse) {
    QFile in(QDir(folder).filePath(name));
    // A missing file is not an error: found stays false and there are no lines.
    if (!in.exists()) return TFile();
    // A file that exists but cannot be opened counts as found, so its error is reported with the
    // others.
    if (!in.open(QIODevice::ReadOnly)) {
        TFile file;
        file.found = true;
        file.errors.append(QStringLiteral("%1: cannot read it: %2").arg(name, in.errorString()));
        return file;
    }
    return parse(in.readAll(), name);
}

}  // namespace

ThemeItemsFile parseThemeItems(const QByteArray& content, const QString& fileName) {
    return parseFile<ThemeItemLine>(content, fileName, parseThemeItemLine);
}

AssessmentFile parseAssessments(const QByteArray& content, const QString& fileName) {
    return parseFile<AssessmentLine>(content, fileName, parseAssessmentLine);
}

MinimalPairsFile parseMinimalPairs(const QByteArray& content, const QString& fileName) {
    return parseFile<MinimalPairLine>(content, fileName, parseMinimalPairLine);
}

ContentDefinitions readContentDefinitions(const QString& folder) {
    ContentDefinitions all;
    all.themeItems =
        readFile<ThemeItemsFile>(folder, QLatin1String(kThemeItemsFileName), parseThemeItems);
    all.assessments =
        readFile<AssessmentFile>(folder, QLatin1String(kAssessmentFileName), parseAssessments);
    all.minimalPairs = readFile<MinimalPairsFile>(folder, QLatin1String(kMinimalPairsFileName),
                                                   parseMinimalPairs);
    return all;
}

bool thiLineGetsWordCopies(const ThemeItemLine& line) {
    // toUcs4 counts code points, so a character outside the Basic Multilingual Plane counts once:
    // "house" qualifies, "cats" does not.
    return line.itemType == ThiWord && !line.definition.isEmpty() &&
           line.itemName.toUcs4().size() > 4 &&
           !line.definition.toUpper().contains(QLatin1String("NOT DEFINED"));
}

}  // namespace varnolt
