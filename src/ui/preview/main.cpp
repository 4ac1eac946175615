// mimora-preview: renders a screen or card of Mimora for a named state fixture to a PNG.
//
//   mimora-preview --list
//   mimora-preview NAME [--dark] [--scale N] -o FILE.png
//
// Renders offscreen. Exits 1 when the QML raised any warning (the file is still
// written), 2 on wrong usage or an unknown fixture, 3 when the file cannot be written.

#include "PreviewSession.h"

#include <QGuiApplication>
#include <QImage>
#include <cstdio>

using namespace mimora::preview;

namespace {

int usage() {
    std::fprintf(stderr, "usage: mimora-preview --list\n"
                         "       mimora-preview NAME [--dark] [--scale N] -o FILE.png\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    QString name, output;
    bool dark = false, list = false;
    QString scale = QStringLiteral("1");
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--list"))
            list = true;
        else if (a == QLatin1String("--dark"))
            dark = true;
        else if (a == QLatin1String("-o") && i + 1 < args.size())
            output = args[++i];
        else if (a == QLatin1String("--scale") && i + 1 < args.size())
            scale = args[++i];
        else if (!a.startsWith(QLatin1Char('-')) && name.isEmpty())
            name = a;
        else
            return usage();
    }

    if (list) {
        for (const PreviewFixture& f : previewFixtures())
            std::printf("%s\n", qPrintable(f.name));
        return 0;
    }
    if (name.isEmpty() || output.isEmpty())
        return usage();
    const PreviewFixture* fixture = findPreviewFixture(name);
    if (!fixture) {
        std::fprintf(stderr, "mimora-preview: no fixture named %s (see --list)\n",
                     qPrintable(name));
        return 2;
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", scale.toLatin1());
    QGuiApplication app(argc, argv);

    PreviewSession session(*fixture, dark ? Palette::dark : Palette::light, /*motion=*/false);
    if (!session.loaded()) {
        for (const QString& w : session.warnings())
            std::fprintf(stderr, "%s\n", qPrintable(w));
        return 1;
    }
    const QImage image = session.grab();
    if (image.isNull() || !image.save(output, "PNG")) {
        std::fprintf(stderr, "mimora-preview: could not write %s\n", qPrintable(output));
        return 3;
    }
    for (const QString& w : session.warnings())
        std::fprintf(stderr, "QML warning: %s\n", qPrintable(w));
    return session.warnings().isEmpty() ? 0 : 1;
}
