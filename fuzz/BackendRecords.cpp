// Every decoder of the records the helper hands the application: the same bytes go to
// each, since any of them may be handed whatever a damaged or hostile helper writes.
#include "FuzzBytes.h"
#include "backend/AppCaptureStatus.h"
#include "backend/BackupRecords.h"
#include "backend/BriefEntry.h"
#include "backend/PinEntry.h"
#include "backend/ProcessRunner.h"
#include "backend/SessionOverride.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = mimora::fuzz::bytesOf(data, size);
    (void)mimora::decodeBriefList(bytes);
    (void)mimora::decodePinList(bytes);
    (void)mimora::decodeSessionOverrides(bytes);
    (void)mimora::decodeStatusDetails(bytes);
    (void)mimora::decodeRunningMap(bytes);
    (void)mimora::decodeBackupList(bytes);
    (void)mimora::decodeRestoreResult(bytes);
    (void)mimora::decodeUtf8(bytes);
    return 0;
}
