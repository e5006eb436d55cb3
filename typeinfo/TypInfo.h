// Access to published properties by name, and the enumeration-name lookup
// with prefix completion that the form reader and text-to-property
// conversions go through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/SysUtils.h"
#include "base/System.h"

// Text that names no element of a set or enumeration property.
BP_EXCEPTION_CLASS(EPropertyConvertError, Exception);
// A property asked for by a name the class does not publish.
BP_EXCEPTION_CLASS(EPropertyError, Exception);

const TPropInfo* GetPropInfo(const TObject& instance, std::string_view name);
bool IsPublishedProp(const TObject& instance, std::string_view name);

// The accessors raise EPropertyError for a property that is not published
// or that is of another kind.
std::string GetStrProp(const TObject& instance, std::string_view name);
void SetStrProp(TObject& instance, std::string_view name, const std::string& value);
int64_t GetOrdProp(const TObject& instance, const TPropInfo& prop);
void SetOrdProp(TObject& instance, const TPropInfo& prop, int64_t value);
int64_t GetOrdProp(const TObject& instance, std::string_view name);
void SetOrdProp(TObject& instance, std::string_view name, int64_t value);

// The name of an ordinal: value names for enumerations (from the base type),
// "False"/"True" for Boolean, the decimal number for integer types; empty for
// an ordinal the enumeration does not have.
std::string GetEnumName(const TTypeInfo& type, int32_t value);

// The ordinal whose name equals `name` once bit 5 of every character is
// cleared on both sides (ASCII letters match regardless of case); -1 for an
// empty name or no match.
int32_t GetEnumNameValue(const TTypeInfo& type, std::string_view name);

// The ordinal a name stands for, or -1: integer types convert the text,
// signed boolean types take False/True or a number, enumerations match the
// name as given and then once more with the type's prefix put in front
// (Mixed for csMixed). Raises EConvertError for a non-integer text where a
// number is required; with assertion checks, EAssertionFailed for a type
// that is neither integer nor enumeration.
int32_t GetEnumValue(const TTypeInfo& type, std::string_view name);

// Sets an enumerated property from text: a name as GetEnumValue resolves it,
// or decimal digits within the type's range. Anything else raises
// EPropertyConvertError "Invalid property element: <text>" and leaves the
// property as it was.
void SetEnumProp(TObject& instance, const TPropInfo& prop, std::string_view value);
void SetEnumProp(TObject& instance, std::string_view name, std::string_view value);

// "[akLeft,akTop]" or "akLeft, akTop" to a set's mask; an element that
// resolves to nothing raises EPropertyConvertError.
uint32_t StringToSet(const TTypeInfo& setType, std::string_view value);
void SetSetProp(TObject& instance, std::string_view name, std::string_view value);

std::string InvalidPropertyElementMessage(std::string_view element);
