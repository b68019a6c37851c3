#include "ContentDefinitions.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include "ContentPack.h"

#include <limits>

namespace {

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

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

bool hasBracket(const QString& text) {
    return text.contains(QLatin1Char('[')) || text.contains(QLatin1Char(']'));
}

// Cuts one line into its fields from left to right. Every cut either yields the field or records
// the first fault; later cuts after a fault do nothing.
class TCutter {
  public:
    explicit TCutter(const QString& line) : rest(line) {}

    bool Ok() const { return error.isEmpty(); }
    QString Error() const { return error; }
    const QString& Rest() const { return rest; }
    bool Fail(const QString& message) {
        if (error.isEmpty()) error = message;
        return false;
    }

    // A plain field up to the next ",": it must be there, and the field holds no brackets.
    bool Field(const QString& what, QString* out, bool mayBeEmpty = false) {
        if (!Ok()) return false;
        const qsizetype at = rest.indexOf(QLatin1Char(','));
        if (at < 0)
            return Fail(QStringLiteral("the %1 is missing or not followed by \",\"").arg(what));
        return take(what, rest.left(at), at + 1, out, mayBeEmpty);
    }

    // The last plain field: all that is left.
    bool LastField(const QString& what, QString* out) {
        if (!Ok()) return false;
        if (rest.isEmpty()) return Fail(QStringLiteral("the %1 is missing").arg(what));
        return take(what, rest, rest.size(), out, false);
    }

    bool Number(const QString& what, int* value, bool last = false) {
        QString text;
        if (!(last ? LastField(what, &text) : Field(what, &text))) return false;
        if (!parseInt(text, value))
            return Fail(QStringLiteral("the %1 %2 is not a whole number").arg(what, quoted(text)));
        return true;
    }

    // "[" text "]", then a "," unless the line ends there.
    bool Bracketed(const QString& what, QString* out, bool mayBeEmpty = false) {
        if (!Ok()) return false;
        if (!rest.startsWith(QLatin1Char('[')))
            return Fail(QStringLiteral("the %1 is missing or does not start with \"[\"").arg(what));
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0) return Fail(QStringLiteral("the %1 has no closing \"]\"").arg(what));
        *out = rest.mid(1, close - 1);
        rest.remove(0, close + 1);
        if (rest.startsWith(QLatin1Char(',')))
            rest.remove(0, 1);
        else if (!rest.isEmpty())
            return Fail(QStringLiteral("the %1 is not followed by \",\"").arg(what));
        if (!mayBeEmpty && out->isEmpty()) return Fail(QStringLiteral("the %1 is empty").arg(what));
        return true;
    }

    bool AtEnd() {
        if (Ok() && !rest.isEmpty())
            return Fail(QStringLiteral("unexpected text at the end: %1").arg(quoted(rest)));
        return Ok();
    }

  private:
    bool take(const QString& what, const QString& field, qsizetype used, QString* out,
              bool mayBeEmpty) {
        if (!mayBeEmpty && field.isEmpty())
            return Fail(QStringLiteral("the %1 is empty").arg(what));
        if (hasBracket(field))
            return Fail(QStringLiteral("the %1 %2 holds \"[\" or \"]\"").arg(what, quoted(field)));
        *out = field;
        rest.remove(0, used);
        return true;
    }

    QString rest;
    QString error;
};

bool levelOf(TCutter& cut, const QString& text, int* level) {
    const QString upper = text.toUpper();
    if (upper == QLatin1String("BEG"))
        *level = 1;
    else if (upper == QLatin1String("INT"))
        *level = 2;
    else if (upper == QLatin1String("ADV"))
        *level = 3;
    else
        return cut.Fail(
            QStringLiteral("unknown level %1 (BEG, INT or ADV expected)").arg(quoted(text)));
    return true;
}

bool genderOf(TCutter& cut, const QString& text, int* male) {
    const QString upper = text.toUpper();
    if (upper == QLatin1String("MALE"))
        *male = 1;
    else if (upper == QLatin1String("FEMALE"))
        *male = 0;
    else
        return cut.Fail(
            QStringLiteral("unknown gender %1 (MALE or FEMALE expected)").arg(quoted(text)));
    return true;
}

bool itemTypeOf(TCutter& cut, const QString& text, int* type) {
    const QString upper = text.toUpper();
    if (upper == QLatin1String("SENTENCE"))
        *type = ThiSentence;
    else if (upper == QLatin1String("WORD"))
        *type = ThiWord;
    else if (upper == QLatin1String("ROLEPLAY"))
        *type = ThiRolePlay;
    else
        return cut.Fail(QStringLiteral("unknown item kind %1 (WORD, SENTENCE or ROLEPLAY expected)")
                            .arg(quoted(text)));
    return true;
}

// "[code,start,stop,display]"
bool parsePhoneme(TCutter& cut, const QString& chunk, const QString& where, TThiPhoneme* phoneme) {
    if (!chunk.startsWith(QLatin1Char('[')))
        return cut.Fail(
            QStringLiteral("%1: phoneme %2 does not start with \"[\"").arg(where, quoted(chunk)));
    const QStringList values = chunk.mid(1, chunk.size() - 2).split(QLatin1Char(','));
    int numbers[4] = {};
    bool good = values.size() == 4;
    for (int i = 0; good && i < 4; ++i) good = parseInt(values[i], &numbers[i]);
    if (!good)
        return cut.Fail(
            QStringLiteral("%1: phoneme %2 needs four whole numbers (code, start, stop, display)")
                .arg(where, quoted(chunk)));
    *phoneme = {numbers[0], numbers[1], numbers[2], numbers[3]};
    return true;
}

// "[name,stress,phonemes]"
bool parseSyllable(TCutter& cut, const QString& chunk, const QString& where,
                   TThiSyllable* syllable) {
    if (!chunk.startsWith(QLatin1Char('[')))
        return cut.Fail(
            QStringLiteral("%1 does not start with \"[\": %2").arg(where, quoted(chunk)));
    TCutter inner(chunk.mid(1, chunk.size() - 2));
    inner.Field(where + QStringLiteral(" name"), &syllable->Name);
    inner.Number(where + QStringLiteral(" stress"), &syllable->Stress);
    if (!inner.Ok()) return cut.Fail(inner.Error());
    QString phonemes = inner.Rest();
    while (phonemes.contains(QLatin1Char(']'))) {
        const qsizetype end = phonemes.indexOf(QLatin1Char(']')) + 1;
        TThiPhoneme phoneme;
        if (!parsePhoneme(cut, phonemes.left(end), where, &phoneme)) return false;
        syllable->Phonemes.append(phoneme);
        phonemes.remove(0, end);
    }
    if (!phonemes.isEmpty() || syllable->Phonemes.isEmpty())
        return cut.Fail(QStringLiteral("%1 has no phonemes or text after them").arg(where));
    return true;
}

// "[word,syllables]" where the chunk ends with the "]]]" that closes a phoneme, a syllable and
// the word.
bool parseWord(TCutter& cut, const QString& chunk, const QString& where, TThiWord* word) {
    if (!chunk.startsWith(QLatin1Char('[')))
        return cut.Fail(
            QStringLiteral("%1 does not start with \"[\": %2").arg(where, quoted(chunk)));
    TCutter inner(chunk.mid(1, chunk.size() - 2));
    if (!inner.Field(where + QStringLiteral(" text"), &word->Word)) return cut.Fail(inner.Error());
    QString syllables = inner.Rest();
    while (syllables.contains(QStringLiteral("]]"))) {
        const qsizetype end = syllables.indexOf(QStringLiteral("]]")) + 2;
        TThiSyllable syllable;
        const QString label =
            QStringLiteral("%1, syllable %2").arg(where).arg(word->Syllables.size() + 1);
        if (!parseSyllable(cut, syllables.left(end), label, &syllable)) return false;
        word->Syllables.append(syllable);
        syllables.remove(0, end);
    }
    if (!syllables.isEmpty())
        return cut.Fail(
            QStringLiteral("%1 has text after its syllables: %2").arg(where, quoted(syllables)));
    return true;
}

bool parseWords(TCutter& cut, QString rest, QList<TThiWord>* words) {
    const QString close = QStringLiteral("]]]");
    while (rest.contains(close)) {
        const qsizetype end = rest.indexOf(close) + close.size();
        TThiWord word;
        if (!parseWord(cut, rest.left(end), QStringLiteral("word %1").arg(words->size() + 1),
                       &word))
            return false;
        words->append(word);
        rest.remove(0, end);
    }
    if (!rest.isEmpty())
        return cut.Fail(QStringLiteral("unexpected text after the words: %1").arg(quoted(rest)));
    return true;
}

bool parseThemeItemLine(TCutter& cut, TThiLine* line) {
    QString theme;
    QString kindText;
    QString genderText;
    cut.Field(QStringLiteral("accent name"), &line->AccentName);
    cut.Field(QStringLiteral("theme field"), &theme);
    if (!cut.Ok()) return false;
    const qsizetype underscore = theme.indexOf(QLatin1Char('_'));
    if (underscore <= 0)
        return cut.Fail(
            QStringLiteral("the theme field %1 is not theme name \"_\" level").arg(quoted(theme)));
    line->ThemeName = theme.left(underscore);
    if (!levelOf(cut, theme.mid(underscore + 1), &line->Level)) return false;
    cut.Bracketed(QStringLiteral("item name"), &line->ItemName);
    if (cut.Field(QStringLiteral("item kind"), &kindText))
        itemTypeOf(cut, kindText, &line->ItemType);
    if (cut.Field(QStringLiteral("gender"), &genderText)) genderOf(cut, genderText, &line->Male);
    cut.Bracketed(QStringLiteral("file name"), &line->FileName);
    cut.Field(QStringLiteral("type field"), &line->KindField, true);
    cut.Bracketed(QStringLiteral("definition"), &line->Definition, true);
    if (!cut.Ok()) return false;
    if (line->ItemType == ThiRolePlay)
        line->Kind = line->KindField.toUpper() == QLatin1String("TEACHER") ? QStringLiteral("T")
                                                                           : QStringLiteral("S");
    else
        line->Kind = line->KindField;
    return parseWords(cut, cut.Rest(), &line->Words);
}

bool parseAssessmentLine(TCutter& cut, TAssLine* line) {
    QString levelText;
    QString genderText;
    cut.Field(QStringLiteral("accent name"), &line->AccentName);
    cut.Field(QStringLiteral("assessment name"), &line->AssessmentName);
    if (cut.Field(QStringLiteral("level"), &levelText)) levelOf(cut, levelText, &line->Level);
    if (cut.Field(QStringLiteral("gender"), &genderText)) genderOf(cut, genderText, &line->Male);
    cut.Bracketed(QStringLiteral("item name"), &line->ItemName);
    return cut.AtEnd();
}

bool parseMinimalPairLine(TCutter& cut, TMnpLine* line) {
    QString genderText;
    cut.Field(QStringLiteral("accent name"), &line->AccentName);
    cut.Bracketed(QStringLiteral("lesson name"), &line->LessonName);
    if (cut.Field(QStringLiteral("gender"), &genderText)) genderOf(cut, genderText, &line->Male);
    cut.Bracketed(QStringLiteral("first word"), &line->FirstWord);
    cut.Bracketed(QStringLiteral("second word"), &line->SecondWord);
    cut.Number(QStringLiteral("first phoneme"), &line->FirstPhoneme);
    cut.Number(QStringLiteral("second phoneme"), &line->SecondPhoneme, true);
    return cut.Ok();
}

template <typename TLine, typename TParseLine>
TDefinitionFile<TLine> parseFile(const QByteArray& content, const QString& fileName,
                                 TParseLine parseLine) {
    TDefinitionFile<TLine> file;
    file.Found = true;
    QByteArray text = content;
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    const QList<QByteArray> rawLines = text.split('\n');
    for (qsizetype i = 0; i < rawLines.size(); ++i) {
        QByteArray raw = rawLines[i];
        if (raw.endsWith('\r')) raw.chop(1);
        if (raw.trimmed().isEmpty()) continue;
        ++file.RecordLines;
        const int number = int(i + 1);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString lineText = decoder(raw);
        TCutter cut(lineText);
        TLine line;
        line.LineNumber = number;
        if (decoder.hasError())
            cut.Fail(QStringLiteral("the line is not valid UTF-8 text"));
        else
            parseLine(cut, &line);
        if (cut.Ok())
            file.Lines.append(line);
        else
            file.Errors.append(QStringLiteral("%1 line %2: %3")
                                   .arg(fileName, QString::number(number), cut.Error()));
    }
    return file;
}

template <typename TFile, typename TParse>
TFile readFile(const QString& folder, const QString& name, TParse parse) {
    QFile in(QDir(folder).filePath(name));
    if (!in.exists()) return TFile();
    if (!in.open(QIODevice::ReadOnly)) {
        TFile file;
        file.Found = true;
        file.Errors.append(QStringLiteral("%1: cannot read it: %2").arg(name, in.errorString()));
        return file;
    }
    return parse(in.readAll(), name);
}

}  // namespace

TThemeItemsFile ParseThemeItems(const QByteArray& content, const QString& fileName) {
    return parseFile<TThiLine>(content, fileName, parseThemeItemLine);
}

TAssessmentFile ParseAssessments(const QByteArray& content, const QString& fileName) {
    return parseFile<TAssLine>(content, fileName, parseAssessmentLine);
}

TMinimalPairsFile ParseMinimalPairs(const QByteArray& content, const QString& fileName) {
    return parseFile<TMnpLine>(content, fileName, parseMinimalPairLine);
}

TContentDefinitions ReadContentDefinitions(const QString& folder) {
    TContentDefinitions all;
    all.ThemeItems =
        readFile<TThemeItemsFile>(folder, QLatin1String(kThemeItemsFileName), ParseThemeItems);
    all.Assessments =
        readFile<TAssessmentFile>(folder, QLatin1String(kAssessmentFileName), ParseAssessments);
    all.MinimalPairs = readFile<TMinimalPairsFile>(folder, QLatin1String(kMinimalPairsFileName),
                                                   ParseMinimalPairs);
    return all;
}

bool ThiLineGetsWordCopies(const TThiLine& line) {
    return line.ItemType == ThiWord && !line.Definition.isEmpty() &&
           line.ItemName.toUcs4().size() > 4 &&
           !line.Definition.toUpper().contains(QLatin1String("NOT DEFINED"));
}
