// Puts the phoneme pictures into the program folder: every SVG of the source folder is copied
// and rendered to a PNG of the same base name (the phoneme table names PNG files; the program's
// picture loader prefers the SVG beside it when drawing at other sizes).
//
//   varnolt_render_phonemes <source folder> <program's PhonemeImages folder> <stamp file>
//
// symbols/ and mouth/ land in the target folder, small/ in its Small/ folder.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cstdio>

namespace {
bool render(const QString& svg, const QString& png) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return false;
    const QSize size = renderer.defaultSize();
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    renderer.render(&painter);
    painter.end();
    return image.save(png, "PNG");
}

bool copyReplacing(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

int renderFolder(const QString& from, const QString& to) {
    if (!QDir().mkpath(to)) return -1;
    int done = 0;
    for (const QString& name : QDir(from).entryList({QStringLiteral("*.svg")}, QDir::Files)) {
        const QString svg = from + '/' + name;
        const QString base = to + '/' + name.left(name.size() - 4);
        if (!copyReplacing(svg, base + QStringLiteral(".svg")) ||
            !render(svg, base + QStringLiteral(".png"))) {
            std::fprintf(stderr, "cannot render %s\n", qPrintable(svg));
            return -1;
        }
        ++done;
    }
    return done;
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: varnolt_render_phonemes SOURCE TARGET STAMP\n");
        return 2;
    }
    const QString source = args[1], target = args[2];
    const int counts[] = {
        renderFolder(source + QStringLiteral("/symbols"), target),
        renderFolder(source + QStringLiteral("/mouth"), target),
        renderFolder(source + QStringLiteral("/small"), target + QStringLiteral("/Small"))};
    for (const int c : counts)
        if (c < 0) return 1;
    if (!copyReplacing(source + QStringLiteral("/mouth_image.svg"),
                       target + QStringLiteral("/mouth_image.svg")) ||
        !render(source + QStringLiteral("/mouth_image.svg"),
                target + QStringLiteral("/mouth_image.png")))
        return 1;
    QSaveFile stamp(args[3]);
    if (!stamp.open(QIODevice::WriteOnly)) return 1;
    stamp.write(QByteArray::number(counts[0] + counts[1] + counts[2]) + "\n");
    return stamp.commit() ? 0 : 1;
}
