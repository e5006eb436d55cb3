/*
 * Turns colours into paintable RGB, holds a font's properties, and does the rounded scaling that
 * font sizes and geometry rely on. A font's property setters compare first, store next and call
 * Changed last, so OnChange runs with the new value in place and stays quiet when nothing differs;
 * SetHandle notifies regardless. Point size is not stored: it is worked out from height_ and
 * pixelsPerInch_ through ScaleValue, and SetSize goes back through SetHeight. The type-info
 * functions supply the ranges and names the published properties use.
 */
#include "platform/Graphics.h"

#include <algorithm>
#include <cmath>

#include "base/ClassDecl.h"

const TTypeInfo& ColorTypeInfo()
{
    // Built by the lambda on the first call; later calls return the same object, so references to
    // it stay valid.
    static const TTypeInfo info = [] {
        TTypeInfo t;
        t.Name = "TColor";
        t.Kind = TTypeKind::Integer;
        // The full 32-bit range is allowed because a system colour has its top byte set and is
        // therefore negative as an integer.
        t.MinValue = INT32_MIN;
        t.MaxValue = INT32_MAX;
        t.Idents = {
            {clBlack, "clBlack"},         {clMaroon, "clMaroon"},   {clGreen, "clGreen"},
            {clOlive, "clOlive"},         {clNavy, "clNavy"},       {clPurple, "clPurple"},
            {clTeal, "clTeal"},           {clGray, "clGray"},       {clSilver, "clSilver"},
            {clRed, "clRed"},             {clLime, "clLime"},       {clYellow, "clYellow"},
            {clBlue, "clBlue"},           {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"},
            {clWhite, "clWhite"},         {clNone, "clNone"},       {clDefault, "clDefault"},
            {clWindow, "clWindow"},       {clWindowText, "clWindowText"},
            {clBtnFace, "clBtnFace"},     {clBtnText, "clBtnText"},
        };
        return t;
    }();
    return info;
}

uint32_t ColorToRGB(TColor color)
{
    // TColor keeps red in its lowest byte, so red and blue trade places and green stays: 0x0000FF
    // becomes 0xFF0000.
    auto swap = [](uint32_t bgr) { return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); };
    // A top byte of 0xFF marks a system colour, whose low byte is its index. An index without a
    // case gets the button-face grey.
    if ((uint32_t(color) & 0xFF000000u) == 0xFF000000u) {
        switch (color & 0xFF) {
        case 5: return 0xFFFFFF;          // window
        case 8: return 0x000000;          // window text
        case 15: return 0xF0F0F0;         // button face
        case 18: return 0x000000;         // button text
        default: return 0xF0F0F0;
        }
    }
    // Must come before the masking below, which would reduce these two special values to their low
    // 24 bits and paint them as ordinary colours.
    if (color == clDefault || color == clNone) return 0xF0F0F0;
    return swap(uint32_t(color) & 0xFFFFFF);
}

const TTypeInfo& FontCharsetTypeInfo()
{
    static const TTypeInfo info = [] {
        TTypeInfo t;
        t.Name = "TFontCharset";
        t.Kind = TTypeKind::Integer;
        t.MinValue = 0;
        // The limits match the uint8_t behind TFontCharset.
        t.MaxValue = 255;
        t.Idents = {{0, "ANSI_CHARSET"},     {1, "DEFAULT_CHARSET"},  {2, "SYMBOL_CHARSET"},
                    {77, "MAC_CHARSET"},     {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"},
                    {130, "JOHAB_CHARSET"},  {134, "GB2312_CHARSET"}, {136, "CHINESEBIG5_CHARSET"},
                    {161, "GREEK_CHARSET"},  {162, "TURKISH_CHARSET"}, {163, "VIETNAMESE_CHARSET"},
                    {177, "HEBREW_CHARSET"}, {178, "ARABIC_CHARSET"}, {186, "BALTIC_CHARSET"},
                    {204, "RUSSIAN_CHARSET"}, {222, "THAI_CHARSET"},  {238, "EASTEUROPE_CHARSET"},
                    {255, "OEM_CHARSET"}};
        return t;
    }();
    return info;
}

TPeerFont PeerFont(const TFont& font) { return {font.Name(), font.Height(), font.Style(), font.Color()}; }

// Division truncates toward zero, then the remainder decides whether to move one further out. 7 *
// 3 / 2 gives 10 remainder 1, and twice 1 reaches 2, so the result is 11; -7 * 3 / 2 gives -11 in
// the same way. The caller must keep value * multiplier within 64 bits.
int64_t ScaleValue(int64_t value, int multiplier, int divisor)
{
    if (divisor == 0) return -1;
    const int64_t product = value * multiplier;
    int64_t quotient = product / divisor;
    const int64_t remainder = product % divisor;
    // Halves round away from zero.
    if (2 * std::abs(remainder) >= std::abs(int64_t(divisor))) quotient += (product < 0) != (divisor < 0) ? -1 : 1;
    return quotient;
}

int MulDiv(int a, int b, int c)
{
    // Two 32-bit factors cannot overflow the 64-bit product. As -1 is also a proper result, as for
    // -1 * 1 / 1, callers cannot tell it from a failure.
    const int64_t result = ScaleValue(a, b, c);
    return result < INT32_MIN || result > INT32_MAX ? -1 : int(result);
}

const TTypeInfo& CoordinateTypeInfo()
{
    static const TTypeInfo info = [] {
        TTypeInfo t;
        t.Name = "Integer";
        t.Kind = TTypeKind::Integer;
        t.MinValue = -kMaxCoordinate;
        t.MaxValue = kMaxCoordinate;
        return t;
    }();
    return info;
}

int32_t ClampCoordinate(int64_t value) { return int32_t(std::clamp<int64_t>(value, -kMaxCoordinate, kMaxCoordinate)); }

int32_t ClampSize(int64_t value) { return int32_t(std::clamp<int64_t>(value, 0, kMaxCoordinate)); }

const TClassInfo& TFont::StaticClass()
{
    static const TClassInfo info = TClassDecl<TFont>("TFont")
        .Ord<&TFont::Charset, &TFont::SetCharset>("Charset", FontCharsetTypeInfo())
        .Ord<&TFont::Color, &TFont::SetColor>("Color", ColorTypeInfo())
        .Ord<&TFont::Height, &TFont::SetHeight>("Height", CoordinateTypeInfo())
        .Str<&TFont::Name, &TFont::SetName>("Name")
        .Ord<&TFont::Size, &TFont::SetSize>("Size", CoordinateTypeInfo())
        .Ord<&TFont::Style, &TFont::SetStyle>("Style");
    return info;
}

// The density is copied once here; a later change of the screen's density does not reach existing
// fonts.
TFont::TFont() : pixelsPerInch_(ScreenPixelsPerInch()) {}

TFont::~TFont()
{
    if (handle_) DeleteObject(handle_);
}

void TFont::SetHandle(HFONT handle)
{
    LOGFONTA font;
    // Checked before anything is changed: when this throws, the font keeps its old handle and
    // values, and the new handle still belongs to the caller.
    if (GetObjectA(handle, sizeof(font), &font) != int(sizeof(font))) throw EOutOfResources("Out of system resources");
    // Handing over the handle already owned must not delete it, since it is kept in the next line.
    if (handle_ && handle_ != handle) DeleteObject(handle_);
    handle_ = handle;
    TFontStyles style;
    if (font.lfWeight >= 700) style += fsBold;
    if (font.lfItalic) style += fsItalic;
    if (font.lfUnderline) style += fsUnderline;
    if (font.lfStrikeOut) style += fsStrikeOut;
    name_ = font.lfFaceName;
    height_ = font.lfHeight;
    charset_ = font.lfCharSet;
    style_ = style;
    Changed();
}

void TFont::Changed()
{
    if (OnChange) OnChange();
}

void TFont::SetName(const std::string& name)
{
    // An empty name is ignored, so the font keeps its present face.
    if (name.empty() || name == name_) return;
    name_ = name;
    Changed();
}

void TFont::SetHeight(int height)
{
    // Clamped before the comparison, so setting the same out-of-range height twice notifies only
    // once.
    height = ClampCoordinate(height);
    if (height == height_) return;
    height_ = height;
    Changed();
}

// The sign flips because a positive point size stands for a negative height: -11 at 96 dots per
// inch gives 11 * 72 / 96 = 8.25, so 8 points.
int TFont::Size() const { return ClampCoordinate(-ScaleValue(height_, 72, pixelsPerInch_)); }

// The inverse of Size: 8 points at 96 dots per inch is 8 * 96 / 72 = 10.67, stored as height -11,
// which Size reads back as 8.
void TFont::SetSize(int size) { SetHeight(ClampCoordinate(-ScaleValue(ClampCoordinate(size), pixelsPerInch_, 72))); }

void TFont::SetCharset(TFontCharset charset)
{
    if (charset == charset_) return;
    charset_ = charset;
    Changed();
}

void TFont::SetColor(TColor color)
{
    if (color == color_) return;
    color_ = color;
    Changed();
}

void TFont::SetStyle(TFontStyles style)
{
    if (style == style_) return;
    style_ = style;
    Changed();
}

void TFont::Assign(const TPersistent* source)
{
    // The cast only satisfies As; the source is not modified. A source that is not a font is left
    // to the base class.
    const auto* other = As<TFont>(const_cast<TPersistent*>(source));
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (*this == *other) return;
    name_ = other->name_;
    height_ = other->height_;
    charset_ = other->charset_;
    color_ = other->color_;
    style_ = other->style_;
    // The density goes along with the height so that Size reads the same in both fonts. handle_ is
    // not copied, because each font deletes the handle it owns, and OnChange stays the target's
    // own.
    pixelsPerInch_ = other->pixelsPerInch_;
    Changed();
}

bool TFont::operator==(const TFont& o) const
{
    return name_ == o.name_ && height_ == o.height_ && charset_ == o.charset_ && color_ == o.color_ &&
           style_ == o.style_ && pixelsPerInch_ == o.pixelsPerInch_;
}
