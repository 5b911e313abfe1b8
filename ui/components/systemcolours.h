#pragma once

#include <QColor>

// Fixed values for the desktop's named colours, as a current Windows desktop shows them, so the
// window looks the same on every desktop theme.
namespace SystemColours {
inline const QColor BtnFace{240, 240, 240};
inline const QColor BtnHighlight{255, 255, 255};
inline const QColor BtnShadow{160, 160, 160};
inline const QColor DkShadow3D{105, 105, 105};
inline const QColor Light3D{227, 227, 227};
inline const QColor WindowText{0, 0, 0};
inline const QColor Window{255, 255, 255};
inline const QColor Black{0, 0, 0};
inline const QColor White{255, 255, 255};
inline const QColor Silver{192, 192, 192};
inline const QColor Gray{128, 128, 128};
inline const QColor SkyBlue{166, 202, 240};
inline const QColor Highlight{0, 120, 215};
} // namespace SystemColours
