// Build step: turns a language file kept as UTF-8 text (easy to edit and compare) into the form
// the program reads, UTF-16LE with a byte-order mark. Usage: varnolt_make_lng <in.txt> <out.lng>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <utf-8 source> <utf-16 language file>\n", argv[0]);
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qUtf8Printable(in.errorString()));
        return 1;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(in.readAll());
    if (utf8.hasError()) {
        std::fprintf(stderr, "%s: not valid UTF-8\n", argv[1]);
        return 1;
    }
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        std::fprintf(stderr, "%s: %s\n", argv[2], qUtf8Printable(out.errorString()));
        return 1;
    }
    return 0;
}
