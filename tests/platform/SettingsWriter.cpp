// Rewrites a settings file through the application's own store as fast as it can, until
// it is killed: generation N stores the number N and a payload made from it, in one
// write, so a reader can tell a whole generation from a torn one.
#include "platform/linux/FileSettings.h"

#include <QCoreApplication>
#include <QString>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings_writer FILE\n");
        return 2;
    }
    mimora::FileSettings settings(QString::fromLocal8Bit(argv[1]));
    for (qint64 generation = settings.integerValue(QStringLiteral("kill.generation")) + 1;; ++generation)
        settings.setValues({{QStringLiteral("kill.generation"), generation},
                            {QStringLiteral("kill.payload"),
                             QStringLiteral("generation %1;").arg(generation).repeated(1500)}});
}
