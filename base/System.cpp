#include "base/System.h"

#include "base/ClassDecl.h"
#include "base/SysUtils.h"

TObject::~TObject() = default;

const TClassInfo& TObject::StaticClass()
{
    static const TClassInfo info = TClassDecl<TObject>("TObject");
    return info;
}

bool TClassInfo::InheritsFrom(TClass ancestor) const
{
    for (TClass c = this; c; c = c->Parent)
        if (c == ancestor) return true;
    return false;
}

namespace {
template <class Entry>
const Entry* FindIn(TClass cls, std::vector<Entry> TClassInfo::*list, std::string_view name)
{
    for (TClass c = cls; c; c = c->Parent)
        for (const Entry& e : c->*list)
            if (SameText(e.Name, name)) return &e;
    return nullptr;
}

TTypeInfo Ordinal(std::string name, TTypeKind kind, int32_t min, int32_t max)
{
    TTypeInfo t;
    t.Name = std::move(name);
    t.Kind = kind;
    t.MinValue = min;
    t.MaxValue = max;
    return t;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}
}  // namespace

const TPropInfo* TClassInfo::FindProp(std::string_view name) const { return FindIn(this, &TClassInfo::Props, name); }
const TMethodInfo* TClassInfo::FindMethod(std::string_view name) const { return FindIn(this, &TClassInfo::Methods, name); }
const TFieldInfo* TClassInfo::FindField(std::string_view name) const { return FindIn(this, &TClassInfo::Fields, name); }
const TDefinedProp* TClassInfo::FindDefined(std::string_view name) const { return FindIn(this, &TClassInfo::Defined, name); }

TTypeInfo MakeEnumTypeInfo(std::string_view name, std::string_view names)
{
    TTypeInfo t = Ordinal(std::string(name), TTypeKind::Enumeration, 0, 0);
    while (!names.empty()) {
        const size_t comma = names.find(',');
        t.Names.emplace_back(Trim(names.substr(0, comma)));
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    t.MaxValue = int32_t(t.Names.size()) - 1;
    return t;
}

TTypeInfo MakeSetTypeInfo(std::string_view name, const TTypeInfo& element)
{
    TTypeInfo t;
    t.Name = std::string(name);
    t.Kind = TTypeKind::Set;
    t.CompType = &element;
    return t;
}

const TTypeInfo& TypeInfoOf(bool)
{
    static const TTypeInfo info = MakeEnumTypeInfo("Boolean", "False, True");
    return info;
}

const TTypeInfo& TypeInfoOf(int32_t)
{
    static const TTypeInfo info = Ordinal("Integer", TTypeKind::Integer, INT32_MIN, INT32_MAX);
    return info;
}

namespace {
TTypeInfo SignedBoolean(std::string name, int32_t min, int32_t max)
{
    TTypeInfo t = Ordinal(std::move(name), TTypeKind::Enumeration, min, max);
    t.BaseType = &TypeInfoOf(false);
    return t;
}
}  // namespace

const TTypeInfo& ByteBoolTypeInfo()
{
    static const TTypeInfo info = SignedBoolean("ByteBool", -128, 127);
    return info;
}
const TTypeInfo& WordBoolTypeInfo()
{
    static const TTypeInfo info = SignedBoolean("WordBool", -32768, 32767);
    return info;
}
const TTypeInfo& LongBoolTypeInfo()
{
    static const TTypeInfo info = SignedBoolean("LongBool", INT32_MIN, INT32_MAX);
    return info;
}

const TTypeInfo& StringTypeInfo()
{
    static const TTypeInfo info = [] {
        TTypeInfo t;
        t.Name = "string";
        t.Kind = TTypeKind::String;
        return t;
    }();
    return info;
}

const TTypeInfo& NotifyEventTypeInfo()
{
    static const TTypeInfo info = [] {
        TTypeInfo t;
        t.Name = "TNotifyEvent";
        t.Kind = TTypeKind::Method;
        return t;
    }();
    return info;
}
