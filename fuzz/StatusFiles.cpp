// The application's readers of the helper's status file and heartbeat.
#include "FuzzBytes.h"
#include "capture/StatusFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = mimora::fuzz::bytesOf(data, size);
    // A fixed map with one app marked running and one not, built once on the first call and reused
    // for every input.
    static const QMap<QString, bool> running{{QStringLiteral("claude"), true},
                                             {QStringLiteral("chatgpt"), false}};
    (void)mimora::parseAppStatusFile(bytes, running);
    (void)mimora::parseHeartbeat(bytes);
    // The same bytes are read again as text for the readers that take a QString; fromUtf8 replaces
    // invalid sequences instead of failing.
    const QString text = QString::fromUtf8(bytes);
    (void)mimora::parseAppsWithHistory(text);
    (void)mimora::parseInternetDateTime(text);
    return 0;
}
