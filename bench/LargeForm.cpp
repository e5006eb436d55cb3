#include "bench/LargeForm.h"

#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "base/FormStream.h"

namespace {

// Decimal copies the raw bytes of a long double. Where that type is a plain double or a 113-bit
// format the bytes would mean something else, so the build stops here.
static_assert(std::numeric_limits<long double>::digits == 64, "extended values are made as long double");

// Words in the scripts a translated application shows: plain ASCII, Latin-1
// (stored as 8-bit strings) and others (stored as UTF-16).
constexpr std::array<std::string_view, 24> kEnglish = {
    "account", "balance", "customer", "delivery", "invoice", "order",  "payment", "quantity",
    "report",  "settings", "supplier", "total",    "address", "comment", "date",   "discount",
    "export",  "import",   "number",   "price",    "status",  "summary", "tax",    "warehouse"};
constexpr std::array<std::string_view, 8> kGerman = {"Größe", "Übersicht", "Änderung", "Straße",
                                                     "Lösung", "Maßeinheit", "Prüfung", "Gebühr"};
// None of these words fits Latin-1, so a single one makes the whole text need UTF-16.
constexpr std::array<std::string_view, 8> kOther = {"Заказ", "Клиент", "Сумма", "Ποσότητα",
                                                    "Τιμή",  "订单",   "客户",  "価格"};

// Good for one stream: output, random state and name counters carry over between calls, so
// MakeLargeForm takes a fresh generator each time.
class TGenerator {
public:
    // Size is checked only before a page, sheet, control or nested panel begins, never inside one.
    // What has begun is finished, so the result runs somewhat over and its list ends still match.
    // A size of 0 gives a form without pages.
    std::vector<uint8_t> Make(size_t size)
    {
        out_.WriteSignature();
        Header("MainForm", "TMainForm");
        FormProperties();
        // Ends the form's properties; the components that follow are its children until the last
        // list end below.
        out_.WriteListEnd();
        // Pages of nested panels until the stream is large enough.
        for (int page = 0; out_.Bytes().size() < size; ++page) {
            Header(Name("PageControl"), "TPageControl");
            Int("Left", 0);
            Int("Top", 0);
            Int("Width", 1200);
            Int("Height", 800);
            Ident("Align", "alClient");
            Int("TabOrder", page);
            out_.WriteListEnd();
            for (int sheet = 0; sheet < 6 && out_.Bytes().size() < size; ++sheet) {
                Header(Name("TabSheet"), "TTabSheet");
                Text("Caption", Words(1 + Below(3), 2));
                Int("ImageIndex", sheet);
                out_.WriteListEnd();
                // Written without a size check, so a sheet is never left without its panel.
                Panel(1, size);
                out_.WriteListEnd();
            }
            out_.WriteListEnd();
        }
        out_.WriteListEnd();
        return {out_.Bytes().begin(), out_.Bytes().end()};
    }

private:
    // xorshift64: fixed sequence, so the same size gives the same stream.
    uint64_t Next()
    {
        // The state must never be zero: shifts and xors of zero give zero, and the sequence would
        // stay there. The seed below is nonzero, and these steps keep it so.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // Gives 0 to bound - 1 and uses up one draw. The bound must be positive, as it is the divisor.
    int Below(int bound) { return int(Next() % uint64_t(bound)); }
    bool OneIn(int n) { return Below(n) == 0; }

    // Counts per stem over the whole stream and increments before use, giving Panel1, Panel2 and
    // so on, so no component name occurs twice.
    std::string Name(const std::string& stem) { return stem + std::to_string(++counters_[stem]); }

    // `count` words; one text in `foreign` (0: none) is German or another script.
    std::string Words(int count, int foreign)
    {
        std::string text;
        const bool translated = foreign > 0 && OneIn(foreign);
        // Chosen once per text, so German words never share a text with those of kOther.
        const bool latin1 = OneIn(2);
        for (int i = 0; i < count; ++i) {
            if (i) text += ' ';
            // Each word of a translated text is foreign only half the time, so such a text may
            // still come out all English. For a one-word sheet caption, where foreign is 2, the
            // chance of a foreign word is 1/2 * 1/2 = 1/4.
            if (translated && OneIn(2))
                text += latin1 ? kGerman[size_t(Below(int(kGerman.size())))] : kOther[size_t(Below(int(kOther.size())))];
            else
                text += kEnglish[size_t(Below(int(kEnglish.size())))];
        }
        // Raises an ASCII letter only. A first byte belonging to a multi-byte UTF-8 letter falls
        // outside the range and stays whole.
        if (text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
        return text;
    }

    // Opens a component. The caller owes two list ends, one after the properties and one after the
    // children, even when there are none.
    void Header(const std::string& name, const std::string& className, uint8_t flags = 0)
    {
        TComponentHeader header;
        header.Flags = flags;
        header.Name = name;
        header.ClassName = className;
        out_.WriteComponentHeader(header);
    }
    void Int(std::string_view name, int64_t value)
    {
        out_.WritePropName(name);
        out_.WriteInteger(value);
    }
    void Text(std::string_view name, const std::string& value)
    {
        out_.WritePropName(name);
        out_.WriteString(value);
    }
    void Ident(std::string_view name, std::string_view value)
    {
        out_.WritePropName(name);
        out_.WriteIdent(value);
    }
    void Set(std::string_view name, const std::vector<std::string>& elements)
    {
        out_.WritePropName(name);
        out_.WriteSet(elements);
    }
    // The extended nearest to numerator / denominator, as a compiler makes
    // it of the decimal a form's text holds: one division of exact operands
    // in long double, the x87 80-bit format here.
    void Decimal(std::string_view name, int64_t numerator, int64_t denominator)
    {
        // Both operands convert exactly, as a 64-bit significand holds any int64_t, so the
        // division rounds just once. 1/4 comes out exact; 35/100 becomes the nearest extended.
        const long double value = static_cast<long double>(numerator) / static_cast<long double>(denominator);
        TExtended x;
        // In memory the significand comes first, then sign and exponent. The padding that fills up
        // a long double is left out.
        std::memcpy(&x.Mantissa, &value, sizeof x.Mantissa);
        std::memcpy(&x.SignExponent, reinterpret_cast<const char*>(&value) + sizeof x.Mantissa, sizeof x.SignExponent);
        out_.WritePropName(name);
        out_.WriteExtended(x);
    }
    void Binary(std::string_view name, size_t size)
    {
        std::vector<uint8_t> data(size);
        // One draw per byte, so the size of a block also shifts every later choice.
        for (uint8_t& byte : data) byte = uint8_t(Next() >> 24);
        out_.WritePropName(name);
        out_.WriteBinary(data);
    }
    void Strings(std::string_view name, int count, int minWords, int maxWords)
    {
        out_.WritePropName(name);
        out_.WriteValue(TValueType::vaList);
        // Both limits are included: 4 and 24 give 4 + Below(21), which is 4 to 24 words. About one
        // string in 8 is picked for translation.
        for (int i = 0; i < count; ++i) out_.WriteString(Words(minWords + Below(maxWords - minWords + 1), 8));
        out_.WriteListEnd();
    }

    void Bounds(int left, int top, int width, int height)
    {
        Int("Left", left);
        Int("Top", top);
        Int("Width", width);
        Int("Height", height);
    }
    void FontProperties()
    {
        Ident("Font.Charset", "DEFAULT_CHARSET");
        Ident("Font.Color", OneIn(3) ? "clNavy" : "clWindowText");
        // From -11 to -14. A negative height measures the characters without the internal leading.
        Int("Font.Height", -11 - Below(4));
        Text("Font.Name", OneIn(2) ? "Tahoma" : "Segoe UI");
        Set("Font.Style", OneIn(3) ? std::vector<std::string>{"fsBold"} : std::vector<std::string>{});
        Ident("ParentFont", "False");
    }

    void FormProperties()
    {
        Bounds(208, 120, 1200, 800);
        Text("Caption", "Order entry");
        Ident("Color", "clBtnFace");
        FontProperties();
        Ident("KeyPreview", "True");
        Ident("Position", "poScreenCenter");
        Ident("OnCreate", "FormCreate");
        Ident("OnDestroy", "FormDestroy");
        Int("PixelsPerInch", 96);
        Int("TextHeight", 13);
    }

    // A panel of controls, and at the shallower levels more panels.
    void Panel(int depth, size_t size)
    {
        // At depths 1 and 2 the first test fails and OneIn makes no draw; deeper, about one panel
        // in 12 is marked inherited.
        Header(Name("Panel"), "TPanel", depth > 2 && OneIn(12) ? ffInherited : 0);
        Bounds(Below(40), Below(600), 200 + Below(800), 40 + Below(400));
        Ident("Align", depth % 2 ? "alTop" : "alClient");
        Ident("BevelOuter", "bvNone");
        Text("Caption", "");
        Int("TabOrder", Below(20));
        if (OneIn(3)) FontProperties();
        out_.WriteListEnd();
        const int controls = 4 + Below(12);
        for (int i = 0; i < controls && out_.Bytes().size() < size; ++i) Control(i);
        // Depth 5 is the deepest, which bounds the recursion. With three panels in each, a sheet
        // holds at most 1 + 3 + 9 + 27 + 81 = 121.
        if (depth < 5)
            for (int i = 0, panels = 1 + Below(3); i < panels && out_.Bytes().size() < size; ++i) Panel(depth + 1, size);
        out_.WriteListEnd();
    }

    void Control(int tabOrder)
    {
        // Twentieths set the mix: 6 labels, 4 edits, 3 buttons, 2 combo boxes, and one each of the
        // other five kinds.
        const int kind = Below(20);
        if (kind < 6) Label();
        else if (kind < 10) Edit(tabOrder);
        else if (kind < 13) Button(tabOrder);
        else if (kind < 15) ComboBox(tabOrder);
        else if (kind < 16) Memo(tabOrder);
        else if (kind < 17) ListView(tabOrder);
        else if (kind < 18) Grid(tabOrder);
        else if (kind < 19) Image();
        else Gauge();
        // The methods above end only their own properties; this ends the empty list of children
        // for all of them.
        out_.WriteListEnd();
    }

    void Label()
    {
        Header(Name("Label"), "TLabel");
        Bounds(8 + Below(400), 8 + Below(300), 40 + Below(200), 13);
        Text("Caption", Words(1 + Below(4), 6) + ':');
        if (OneIn(4)) Ident("Transparent", "True");
        if (OneIn(5)) FontProperties();
        out_.WriteListEnd();
    }

    void Edit(int tabOrder)
    {
        // Kept because the handler is named after the component: Edit7 gets Edit7Change.
        const std::string name = Name("Edit");
        Header(name, "TEdit");
        Bounds(120 + Below(400), 8 + Below(300), 60 + Below(300), 21);
        Set("Anchors", {"akLeft", "akTop", "akRight"});
        Int("TabOrder", tabOrder);
        Text("Text", "");
        if (OneIn(2)) {
            // With 8 to 67 words, a hint can pass the 255 characters that a one-byte length can
            // count.
            Text("Hint", Words(8 + Below(60), 5));
            Ident("ShowHint", "True");
        }
        Ident("OnChange", name + "Change");
        out_.WriteListEnd();
    }

    void Button(int tabOrder)
    {
        const std::string name = Name("Button");
        Header(name, "TButton");
        Bounds(8 + Below(900), 8 + Below(600), 75, 25);
        Text("Caption", Words(1 + Below(2), 6));
        if (OneIn(4)) Ident("Default", "True");
        if (OneIn(4)) Int("ModalResult", 1 + Below(7));
        Int("TabOrder", tabOrder);
        Ident("OnClick", name + "Click");
        out_.WriteListEnd();
    }

    void ComboBox(int tabOrder)
    {
        Header(Name("ComboBox"), "TComboBox");
        Bounds(120 + Below(400), 8 + Below(300), 145, 21);
        Ident("Style", "csDropDownList");
        Int("ItemHeight", 13);
        // At most 4, while the list below has at least 5 items, so the index always names an
        // existing one.
        Int("ItemIndex", Below(5));
        Int("TabOrder", tabOrder);
        Strings("Items.Strings", 5 + Below(30), 1, 3);
        out_.WriteListEnd();
    }

    void Memo(int tabOrder)
    {
        Header(Name("Memo"), "TMemo");
        Bounds(8, 8 + Below(300), 400 + Below(400), 120 + Below(200));
        Ident("ScrollBars", "ssBoth");
        Int("TabOrder", tabOrder);
        Strings("Lines.Strings", 20 + Below(80), 4, 24);
        out_.WriteListEnd();
    }

    void ListView(int tabOrder)
    {
        Header(Name("ListView"), "TListView");
        Bounds(8, 8 + Below(300), 600, 200 + Below(200));
        out_.WritePropName("Columns");
        out_.WriteValue(TValueType::vaCollection);
        // Every column is a list with its own end, and the collection has one more after the last.
        // Sub-columns repeat the pattern one level down, so their collection must end before the
        // column does.
        for (int i = 0, columns = 3 + Below(8); i < columns; ++i) {
            out_.WriteValue(TValueType::vaList);
            Text("Caption", Words(1 + Below(2), 6));
            Int("Width", 40 + Below(200));
            if (OneIn(3)) Ident("Alignment", "taRightJustify");
            if (OneIn(4)) {  // a column with sub-columns of its own
                out_.WritePropName("SubColumns");
                out_.WriteValue(TValueType::vaCollection);
                for (int j = 0; j < 2; ++j) {
                    out_.WriteValue(TValueType::vaList);
                    Int("Width", 40 + Below(100));
                    out_.WriteListEnd();
                }
                out_.WriteListEnd();
            }
            out_.WriteListEnd();
        }
        out_.WriteListEnd();
        Ident("ReadOnly", "True");
        Ident("RowSelect", "True");
        Int("TabOrder", tabOrder);
        Ident("ViewStyle", "vsReport");
        if (OneIn(2)) Binary("Items.ItemData", size_t(200 + Below(2000)));
        out_.WriteListEnd();
    }

    void Grid(int tabOrder)
    {
        Header(Name("StringGrid"), "TStringGrid");
        Bounds(8, 8 + Below(300), 600, 200);
        // Kept so that ColWidths below gets exactly one width per column.
        const int columns = 4 + Below(12);
        Int("ColCount", columns);
        Int("RowCount", 50 + Below(500));
        Set("Options", {"goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine", "goRangeSelect"});
        Int("TabOrder", tabOrder);
        out_.WritePropName("ColWidths");
        out_.WriteValue(TValueType::vaList);
        for (int i = 0; i < columns; ++i) out_.WriteInteger(24 + Below(300));
        out_.WriteListEnd();
        out_.WritePropName("RowHeights");
        out_.WriteValue(TValueType::vaList);
        for (int i = 0; i < 20; ++i) out_.WriteInteger(18 + Below(3));
        out_.WriteListEnd();
        out_.WriteListEnd();
    }

    void Image()
    {
        Header(Name("Image"), "TImage");
        Bounds(8 + Below(400), 8 + Below(300), 32 + Below(200), 32 + Below(200));
        Ident("Proportional", "True");
        Ident("Stretch", "True");
        Binary("Picture.Data", size_t(300 + Below(6000)));
        out_.WriteListEnd();
    }

    void Gauge()
    {
        Header(Name("Gauge"), "TGauge");
        Bounds(8 + Below(400), 8 + Below(300), 200, 24);
        Decimal("Zoom", 1 + Below(16), 4);
        Decimal("Opacity", Below(100), 100);
        Decimal("Rate", Below(100000), 1000);
        Int("Max", 1000 + Below(100000));
        // From 2^20 to 2^59. Exponents of 31 and up exceed a signed 32-bit integer, so 64-bit
        // values occur too; the shift itself needs the int64_t operand.
        Int("Position", int64_t(1) << (20 + Below(40)));
        out_.WriteListEnd();
    }

    TFormOutput out_;
    uint64_t state_ = 0x9E3779B97F4A7C15ull;
    std::map<std::string, int> counters_;
};

}  // namespace

std::vector<uint8_t> MakeLargeForm(size_t size) { return TGenerator().Make(size); }
