#pragma once

#include <QString>

namespace mimora {

// What one run of the back-end's import said: a short message for the import screen,
// whether it failed, and how many conversations it brought in.
struct ImportOutcome {
    QString message;
    bool isError = false;
    qint64 imported = 0;

    bool operator==(const ImportOutcome&) const = default;
};

ImportOutcome parseImportOutput(const QString& output);

// The number after the last colon of the first line containing `key`; 0 when there is
// no such line or the rest is not exactly a decimal integer.
qint64 importCount(const QString& output, const QString& key);

} // namespace mimora
