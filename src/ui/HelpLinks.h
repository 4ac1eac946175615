#pragma once

#include <QString>

namespace mimora {

// The product web site's guide page.
QString guideURL(const QString& productSite);

// The footer's version text.
QString footerVersionText(const QString& versionLabel);

} // namespace mimora
