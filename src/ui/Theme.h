#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>

namespace mimora {

// The popover's 21 colour roles. Apart from the mint accent and the apps' own colours
// the interface is monochrome: even the attention roles are the palette's own ink.
struct MMTheme {
    QColor fg;       // primary text, card titles
    QColor body;     // body text, ghost button text
    QColor muted;    // secondary text
    QColor dim;      // faint text, idle badges
    QColor bg;       // popover background
    QColor surface;  // card background, idle badge background
    QColor surface2; // inset surfaces
    QColor border;   // card outline, idle badge outline
    QColor border2;  // ghost button outline, stronger lines
    QColor trackOff; // switch track when off
    QColor mint;     // accent
    QColor mintBg;   // accent tint background
    QColor mintBr;   // accent outline
    QColor amber;    // attention text (paused, stalled)
    QColor amberBg;
    QColor amberBr;
    QColor alertBg;
    QColor alertBr;
    QColor alertDiv;
    QColor pbTrack; // progress bar track
    QColor onMint;  // text and icons on a mint fill

    static const MMTheme& dark();
    static const MMTheme& light();

    // The roles by name, in declaration order, for views that look them up by name.
    static const QList<QPair<QString, QColor MMTheme::*>>& roles();
};

// An opaque colour from hexadecimal text: everything but letters and digits is dropped,
// the lowest 24 bits of the rest are red, green and blue. Text that does not scan is black.
QColor colorFromHex(QStringView text);

// An AI app as the interface shows it by its colour.
struct AppSource {
    QString name;
    QColor color;
};

// Claude, ChatGPT, Codex, Gemini, Perplexity, in that order.
const QList<AppSource>& appSources();

} // namespace mimora
