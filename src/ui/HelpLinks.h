#pragma once

#include <QString>

namespace mimora {

// The product web site's guide page.
QString guideURL(const QString& productSite);

// The toast when the desktop has nothing to open an address or a file with.
QString openFailedToast(const QString& addressOrPath);

// The footer's version text.
QString footerVersionText(const QString& versionLabel);

} // namespace mimora
