// The graphic types every layer shares, below anything that draws: colours,
// font styles, a font as the widget set takes it, and the screen's density.
#pragma once

#include <cstdint>
#include <string>

#include "base/System.h"

// 0x00BBGGRR, or 0xFF000000 + a system colour index, or one of the special
// values below.
using TColor = int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clSystemColor = TColor(0xFF000000);
inline constexpr TColor clWindow = TColor(0xFF000005);
inline constexpr TColor clWindowText = TColor(0xFF000008);
inline constexpr TColor clBtnFace = TColor(0xFF00000F);
inline constexpr TColor clBtnText = TColor(0xFF000012);

BP_ENUM(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut)
using TFontStyles = TSet<TFontStyle>;

// A font as a peer shows it.
struct TPeerFont {
    std::string Name;
    int Height;  // pixels, negative: character height
    TFontStyles Style;
    TColor Color;
};

// The density forms are designed at, and the screen's while there is no
// screen object.
inline constexpr int kDefaultPixelsPerInch = 96;

// The screen's logical dots per inch: what the widget set reported when the
// screen object was made, kDefaultPixelsPerInch while there is none. A font
// refers its point size to the density of the moment it was made.
int ScreenPixelsPerInch();
// Kept by the screen object: set when it is made, back to the default when
// it goes.
void SetScreenPixelsPerInch(int pixelsPerInch);
