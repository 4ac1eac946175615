#pragma once

#include <QString>

namespace mimora::helper {
class Store;
}

namespace mimora::helper::privacy {

// Whether secrets are masked before a message is stored: "on" (also when never set) or
// "off", for people who want their chats kept word for word. `set-secret-masking`
// changes it.
inline const QString kMaskSecretsKey = QStringLiteral("secret_masking");

bool secretMaskingOn(Store& store);

} // namespace mimora::helper::privacy
