/*
 * Reads and writes published properties by name, and converts between ordinals and their names.
 * The functions that take a name look the property up through RequireProp, which throws if it is
 * missing, and then call the accessor stored in its TPropInfo. Text for enumerations and sets is
 * resolved by GetEnumValue, and the resulting number is stored through SetOrdProp. The conversion
 * is finished before the setter is called, so text that is refused changes nothing.
 */
#include "typeinfo/TypInfo.h"

#include "typeinfo/kTypeInfo.h"

namespace {

const TPropInfo& RequireProp(const TObject& instance, std::string_view name)
{
    const TPropInfo* prop = GetPropInfo(instance, name);
    if (!prop) throw EPropertyError("Property " + std::string(name) + " does not exist");
    return *prop;
}

[[noreturn]] void WrongKind(const TPropInfo& prop)
{
    throw EPropertyError("Property " + prop.Name + " is not of the requested kind");
}

// Signs and spaces are refused along with the empty text, so "-1" does not count as a number here.
bool AllDecimalDigits(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::string InvalidPropertyElementMessage(std::string_view element)
{
    return "Invalid property element: " + std::string(element);
}

const TPropInfo* GetPropInfo(const TObject& instance, std::string_view name)
{
    return instance.ClassType()->FindProp(name);
}

bool IsPublishedProp(const TObject& instance, std::string_view name)
{
    return GetPropInfo(instance, name) != nullptr;
}

std::string GetStrProp(const TObject& instance, std::string_view name)
{
    const TPropInfo& prop = RequireProp(instance, name);
    // The kind is judged by the accessor: a property without a string getter cannot be read as a
    // string.
    if (!prop.GetStr) WrongKind(prop);
    return prop.GetStr(instance);
}

void SetStrProp(TObject& instance, std::string_view name, const std::string& value)
{
    const TPropInfo& prop = RequireProp(instance, name);
    if (!prop.SetStr) WrongKind(prop);
    prop.SetStr(instance, value);
}

int64_t GetOrdProp(const TObject& instance, const TPropInfo& prop)
{
    if (!prop.GetOrd) WrongKind(prop);
    return prop.GetOrd(instance);
}

void SetOrdProp(TObject& instance, const TPropInfo& prop, int64_t value)
{
    if (!prop.SetOrd) WrongKind(prop);
    prop.SetOrd(instance, value);
}

int64_t GetOrdProp(const TObject& instance, std::string_view name)
{
    return GetOrdProp(instance, RequireProp(instance, name));
}

void SetOrdProp(TObject& instance, std::string_view name, int64_t value)
{
    SetOrdProp(instance, RequireProp(instance, name), value);
}

std::string GetEnumName(const TTypeInfo& type, int32_t value)
{
    // Integer types are answered before the name table is consulted.
    if (type.Kind == TTypeKind::Integer) return std::to_string(value);
    // Names are indexed by the base type's ordinals, so the limits of a subrange are not checked
    // here.
    const TTypeInfo& base = type.Base();
    if (value < 0 || size_t(value) >= base.Names.size()) return std::string();
    return base.Names[size_t(value)];
}

int32_t GetEnumNameValue(const TTypeInfo& type, std::string_view name)
{
    if (name.empty()) return -1;
    const TTypeInfo& base = type.Base();
    const size_t count = base.Names.size();
    for (size_t ordinal = 0; ordinal < count; ++ordinal) {
        const std::string& candidate = base.Names[ordinal];
        if (candidate.size() != name.size()) continue;
        // Compares from the last character back, and i reaches 0 only when all of them match. 'A'
        // (0x41) and 'a' (0x61) differ by 0x20, the bit the mask ignores.
        size_t i = name.size();
        while (i > 0 && ((uint8_t(candidate[i - 1]) ^ uint8_t(name[i - 1])) & ~0x20u) == 0) --i;
        if (i == 0) return int32_t(ordinal);
    }
    return -1;
}

int32_t GetEnumValue(const TTypeInfo& type, std::string_view name)
{
    if (type.Kind == TTypeKind::Integer) return StrToInt(name);
    BP_ASSERT(type.Kind == TTypeKind::Enumeration);
    // A negative minimum marks the signed boolean types, whose True is -1. For them -1 is a value
    // and does not mean "not found".
    if (type.MinValue < 0) {
        if (SameText(name, "False")) return 0;
        if (SameText(name, "True")) return -1;
        return StrToInt(name);
    }
    const int32_t exact = GetEnumNameValue(type, name);
    if (exact >= 0) return exact;
    std::string completed(name);
    AddEnumPrefix(type, completed);
    return GetEnumNameValue(type, completed);
}

void SetEnumProp(TObject& instance, const TPropInfo& prop, std::string_view value)
{
    int32_t ordinal = GetEnumValue(*prop.PropType, value);
    // Digits are tried only after the names. For a type with the range 0 to 2, "2" is stored as 2,
    // while "3" becomes -1 and raises the error below.
    if (ordinal < 0 && AllDecimalDigits(value)) {
        const int32_t number = StrToInt(value);
        ordinal = number >= prop.PropType->MinValue && number <= prop.PropType->MaxValue ? number : -1;
    }
    if (ordinal < 0) throw EPropertyConvertError(InvalidPropertyElementMessage(value));
    SetOrdProp(instance, prop, ordinal);
}

void SetEnumProp(TObject& instance, std::string_view name, std::string_view value)
{
    SetEnumProp(instance, RequireProp(instance, name), value);
}

uint32_t StringToSet(const TTypeInfo& setType, std::string_view value)
{
    // Each bracket is optional by itself, and "[]" yields the empty mask 0.
    if (!value.empty() && value.front() == '[') value.remove_prefix(1);
    if (!value.empty() && value.back() == ']') value.remove_suffix(1);
    uint32_t mask = 0;
    while (!value.empty()) {
        const size_t comma = value.find(',');
        std::string_view element = value.substr(0, comma);
        while (!element.empty() && element.front() == ' ') element.remove_prefix(1);
        while (!element.empty() && element.back() == ' ') element.remove_suffix(1);
        // Moves on before the test for an empty element; otherwise the continue would loop forever
        // on ",,". After "akLeft" in "akLeft, akTop", " akTop" remains and is trimmed in the next
        // round.
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        if (element.empty()) continue;
        const int32_t ordinal = GetEnumValue(*setType.CompType, element);
        if (ordinal < 0) throw EPropertyConvertError(InvalidPropertyElementMessage(element));
        // The mask has 32 bits, and shifting by 32 or more is undefined. Ordinals 0 and 3 together
        // give 1 + 8 = 9.
        if (ordinal <= 31) mask |= uint32_t(1) << ordinal;
    }
    return mask;
}

void SetSetProp(TObject& instance, std::string_view name, std::string_view value)
{
    const TPropInfo& prop = RequireProp(instance, name);
    // Checked before StringToSet runs, because that function follows CompType to the element type.
    if (prop.PropType->Kind != TTypeKind::Set) WrongKind(prop);
    SetOrdProp(instance, prop, StringToSet(*prop.PropType, value));
}
