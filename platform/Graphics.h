// Colours and fonts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/GraphType.h"
#include "base/Windows.h"
#include "platform/Classes.h"

BP_EXCEPTION_CLASS(EOutOfResources, Exception);

const TTypeInfo& ColorTypeInfo();    // TColor with its named colours
// The colour as 0x00RRGGBB for painting; system colours take the desktop's
// classic scheme.
uint32_t ColorToRGB(TColor color);

using TFontCharset = uint8_t;
inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
const TTypeInfo& FontCharsetTypeInfo();

class TFont : public TPersistent {
    BP_CLASS(TFont, TPersistent)
public:
    TFont();

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    // Pixels; negative is the character height without internal leading.
    int Height() const { return height_; }
    void SetHeight(int height);
    // Points, through PixelsPerInch.
    int Size() const;
    void SetSize(int size);
    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset charset);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    // The density the font's point size refers to: the screen's when made.
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int ppi) { pixelsPerInch_ = ppi; }

    // Takes over a font object: the font becomes what it describes, and owns
    // it from now on. A handle that names no font raises EOutOfResources.
    void SetHandle(HFONT handle);
    ~TFont() override;

    void Assign(const TPersistent* source) override;
    bool operator==(const TFont& other) const;

    // Called after every change.
    std::function<void()> OnChange;

private:
    void Changed();
    std::string name_ = "MS Sans Serif";
    int height_ = -11;
    TFontCharset charset_ = DEFAULT_CHARSET;
    TColor color_ = clWindowText;
    TFontStyles style_;
    int pixelsPerInch_;
    HFONT handle_ = 0;
};

// The font as its peer shows it.
TPeerFont PeerFont(const TFont& font);

// a * b / c rounded to the nearest integer (halves away from zero), worked
// out in 64 bits; -1 when c is 0 or the result does not fit, as the
// platform's MulDiv answers.
int MulDiv(int a, int b, int c);

// Geometry: positions, sizes and font heights and sizes are kept within
// what a screen can hold, +-2^24 pixels or points. The form reader refuses
// values beyond (CoordinateTypeInfo); code that sets them gets them clamped,
// so arithmetic on a few of them never overflows 32 bits.
inline constexpr int32_t kMaxCoordinate = 1 << 24;
const TTypeInfo& CoordinateTypeInfo();
int32_t ClampCoordinate(int64_t value);
int32_t ClampSize(int64_t value);  // 0 to kMaxCoordinate
// value * multiplier / divisor rounded as MulDiv, for 64-bit values whose
// product fits (geometry within range times any 32-bit factor); -1 when the
// divisor is 0.
int64_t ScaleValue(int64_t value, int multiplier, int divisor);
