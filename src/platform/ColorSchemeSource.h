#pragma once

#include <QObject>
#include <memory>

namespace mimora {

// The desktop's light or dark preference, followed live.
class ColorSchemeSource : public QObject {
    Q_OBJECT
public:
    enum class Preference { none, dark, light };

    using QObject::QObject;
    ~ColorSchemeSource() override = default;

    virtual Preference preference() const = 0;

Q_SIGNALS:
    void preferenceChanged();
};

// The running desktop's source: none where the desktop says nothing (then the palette
// decides).
std::unique_ptr<ColorSchemeSource> systemColorSchemeSource();

} // namespace mimora
