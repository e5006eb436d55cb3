// The enumeration lookup with prefix completion on any names: GetEnumValue
// for the system's kinds of ordinal types, SetEnumProp on enumerated
// properties, and the set conversion that resolves each element the same
// way. The first byte picks the call, the rest is the name.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Forms.h"
#include "styles/kStyles.h"
#include "tests/support/HeadlessWidgetSet.h"
#include "typeinfo/TypInfo.h"

namespace {
TForm* form = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static THeadlessPlatform platform;
    form = new TForm(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    static const TTypeInfo* const types[] = {
        &TypeInfoOf(TkCaseStyle{}), &TypeInfoOf(TkStyleType{}), &TypeInfoOf(TAnchorKind{}),
        &TypeInfoOf(TFontStyle{}),  &TypeInfoOf(TWindowState{}), &TypeInfoOf(bool{}),
        &ByteBoolTypeInfo(),        &WordBoolTypeInfo(),         &LongBoolTypeInfo(),
        &TypeInfoOf(int32_t{}),     &ColorTypeInfo(),
    };
    static const char* const properties[] = {"WindowState", "Visible", "Scaled", "AutoScroll"};
    const std::string_view name(reinterpret_cast<const char*>(data) + 1, size - 1);
    const unsigned pick = data[0] / 3;
    try {
        switch (data[0] % 3) {
        case 0: GetEnumValue(*types[pick % std::size(types)], name); break;
        case 1: SetEnumProp(*form, properties[pick % std::size(properties)], name); break;
        case 2: SetSetProp(*form, "Anchors", name); break;
        }
    } catch (const EConvertError&) {
    } catch (const EPropertyConvertError&) {
    }
    return 0;
}
