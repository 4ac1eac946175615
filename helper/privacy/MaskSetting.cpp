#include "privacy/MaskSetting.h"

#include "store/Store.h"

namespace mimora::helper::privacy {

bool secretMaskingOn(Store& store) {
    return store.setting(kMaskSecretsKey) != QStringLiteral("off");
}

} // namespace mimora::helper::privacy
