// Build step: turns a language file kept as UTF-8 text (easy to edit and compare) into the form
// the program reads, UTF-16LE with a byte-order mark. Several sources (one per group of screens) are
// joined in the order given. Usage: varnolt_make_lng <in.txt>... <out.lng>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <utf-8 source>... <utf-16 language file>\n", argv[0]);
        return 2;
    }
    QString text;
    for (int i = 1; i < argc - 1; ++i) {
        QFile in(QString::fromLocal8Bit(argv[i]));
        if (!in.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "%s: %s\n", argv[i], qUtf8Printable(in.errorString()));
            return 1;
        }
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString part = utf8(in.readAll());
        if (utf8.hasError()) {
            std::fprintf(stderr, "%s: not valid UTF-8\n", argv[i]);
            return 1;
        }
        if (part.startsWith(QChar(0xFEFF))) part.remove(0, 1);
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
        text += part;
    }

    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    QSaveFile out(QString::fromLocal8Bit(argv[argc - 1]));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        std::fprintf(stderr, "%s: %s\n", argv[argc - 1], qUtf8Printable(out.errorString()));
        return 1;
    }
    return 0;
}
