// The object model: TObject with class identity, and the type information the
// class library keeps for every class and every ordinal type it publishes.
//
// Type information is plain data built on first use (function-local statics),
// so no unit depends on the order in which C++ initialises files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class TObject;
class TComponent;
class TReader;
struct TClassInfo;
using TClass = const TClassInfo*;

// ---------------------------------------------------------------------------
// Ordinal and other type information.

enum class TTypeKind : uint8_t { Integer, Enumeration, Set, String, Class, Method, Float, Other };

// A named integer constant of an integer type (clBtnFace for TColor...).
struct TIdentMapEntry {
    int32_t Value;
    const char* Name;
};

struct TTypeInfo {
    std::string Name;
    TTypeKind Kind = TTypeKind::Other;
    int32_t MinValue = 0;  // ordinal kinds
    int32_t MaxValue = 0;
    // Enumerations: the enumeration this type is a subrange of, or null when
    // the type is its own base. Base() resolves that.
    const TTypeInfo* BaseType = nullptr;
    std::vector<std::string> Names;       // base enumerations: value names in ordinal order
    const TTypeInfo* CompType = nullptr;  // sets: element type
    TClass ClassType = nullptr;           // class-typed properties
    std::vector<TIdentMapEntry> Idents;   // integer types with named constants

    const TTypeInfo& Base() const { return BaseType ? *BaseType : *this; }
};

// Builds an enumeration from a comma-separated list of names ("akLeft, akTop").
TTypeInfo MakeEnumTypeInfo(std::string_view name, std::string_view commaSeparatedNames);

// Declares an enumeration and its type information in one place:
//   BP_ENUM(TAnchorKind, akLeft, akTop, akRight, akBottom)
#define BP_ENUM(Name, ...)                                                    \
    enum Name : uint8_t { __VA_ARGS__ };                                      \
    inline const TTypeInfo& TypeInfoOf(Name)                                  \
    {                                                                         \
        static const TTypeInfo info = MakeEnumTypeInfo(#Name, #__VA_ARGS__);  \
        return info;                                                          \
    }

const TTypeInfo& TypeInfoOf(bool);     // Boolean: False, True
const TTypeInfo& TypeInfoOf(int32_t);  // Integer
const TTypeInfo& ByteBoolTypeInfo();   // signed boolean types (minimum below zero)
const TTypeInfo& WordBoolTypeInfo();
const TTypeInfo& LongBoolTypeInfo();
const TTypeInfo& StringTypeInfo();
const TTypeInfo& NotifyEventTypeInfo();

// A set of up to 32 elements of an enumeration, held as a bit mask.
template <class E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> elements)
    {
        for (E e : elements) bits_ |= Bit(e);
    }
    static constexpr TSet FromMask(uint32_t mask)
    {
        TSet s;
        s.bits_ = mask;
        return s;
    }
    constexpr uint32_t Mask() const { return bits_; }
    constexpr bool Contains(E e) const { return bits_ & Bit(e); }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TSet& operator+=(E e) { bits_ |= Bit(e); return *this; }
    constexpr TSet& operator-=(E e) { bits_ &= ~Bit(e); return *this; }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr uint32_t Bit(E e) { return uint32_t(1) << unsigned(e); }
    uint32_t bits_ = 0;
};

TTypeInfo MakeSetTypeInfo(std::string_view name, const TTypeInfo& element);

template <class E>
const TTypeInfo& TypeInfoOf(TSet<E>)
{
    static const TTypeInfo info = MakeSetTypeInfo("set of " + TypeInfoOf(E{}).Name, TypeInfoOf(E{}));
    return info;
}

// ---------------------------------------------------------------------------
// Events: a method of an object, called with the sender.

struct TNotifyEvent {
    TObject* Data = nullptr;
    void (*Code)(TObject& self, TObject* sender) = nullptr;

    explicit operator bool() const { return Code != nullptr; }
    void operator()(TObject* sender) const { Code(*Data, sender); }
    bool operator==(const TNotifyEvent&) const = default;
};

// ---------------------------------------------------------------------------
// Class information.

// A published property. Which accessors are set follows PropType->Kind:
// ordinal kinds (integer, enumeration, set) use GetOrd/SetOrd, strings
// GetStr/SetStr, classes GetObj, events GetEvent/SetEvent. A missing setter
// makes the property read-only.
struct TPropInfo {
    std::string Name;
    const TTypeInfo* PropType = nullptr;
    int64_t (*GetOrd)(const TObject&) = nullptr;
    void (*SetOrd)(TObject&, int64_t) = nullptr;
    std::string (*GetStr)(const TObject&) = nullptr;
    void (*SetStr)(TObject&, const std::string&) = nullptr;
    TObject* (*GetObj)(const TObject&) = nullptr;
    TNotifyEvent (*GetEvent)(const TObject&) = nullptr;
    void (*SetEvent)(TObject&, TNotifyEvent) = nullptr;
    // Ordinal kinds: the declared default, the value a component stream
    // leaves out; none means the value is always stored.
    std::optional<int64_t> Default;
};

// A published method, found by name when a form binds its events.
struct TMethodInfo {
    std::string Name;
    void (*Code)(TObject& self, TObject* sender);
};

// A published field: the form reader stores a child component in the field
// of the same name, and clears it when the component goes.
struct TFieldInfo {
    std::string Name;
    TClass FieldClass;
    TObject* (*Get)(const TObject&);
    void (*Set)(TObject&, TObject*);
};

// A value stored in form resources that is not a published property
// (DesignSize, TextHeight, Strings): the class reads it itself.
struct TDefinedProp {
    std::string Name;
    void (*Read)(TObject&, TReader&);
};

struct TClassInfo {
    std::string ClassName;
    TClass Parent = nullptr;
    // Components the form reader may create by class name.
    TComponent* (*Construct)(TComponent* owner) = nullptr;
    std::vector<TPropInfo> Props;  // declared by this class, in declaration order
    std::vector<TMethodInfo> Methods;
    std::vector<TFieldInfo> Fields;
    std::vector<TDefinedProp> Defined;

    bool InheritsFrom(TClass ancestor) const;
    // Lookups walk from this class up to TObject, so a descendant that
    // publishes a property again (with its own setter) wins. Names compare
    // without regard to ASCII letter case.
    const TPropInfo* FindProp(std::string_view name) const;
    const TMethodInfo* FindMethod(std::string_view name) const;
    const TFieldInfo* FindField(std::string_view name) const;
    const TDefinedProp* FindDefined(std::string_view name) const;
};

// ---------------------------------------------------------------------------
// TObject.

#define BP_CLASS(Class, Base)                                \
public:                                                      \
    using inherited = Base;                                  \
    static const TClassInfo& StaticClass();                  \
    TClass ClassType() const override { return &StaticClass(); }

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject();

    static const TClassInfo& StaticClass();
    virtual TClass ClassType() const { return &StaticClass(); }
    const std::string& ClassName() const { return ClassType()->ClassName; }
    bool InheritsFrom(TClass ancestor) const { return ClassType()->InheritsFrom(ancestor); }
    template <class T>
    bool Is() const { return InheritsFrom(&T::StaticClass()); }

    // Runs after the constructor of the most derived class (see New). Forms
    // read their resources here, once every constructor has run.
    virtual void AfterConstruction() {}
    // Runs before the destructors when the object is freed with FreeAndNil,
    // and may raise, which a destructor must not: an object that lets go of
    // others (a list freeing its items) does that here and passes failures on.
    virtual void BeforeDestruction() {}
};

// "obj is T": null is of no class.
template <class T>
bool Is(const TObject* obj) { return obj && obj->Is<T>(); }
template <class T>
T* As(TObject* obj) { return Is<T>(obj) ? static_cast<T*>(obj) : nullptr; }

// Creates an object the way the class library does: construct, then
// AfterConstruction; an exception from either frees what was built.
template <class T, class... Args>
T* New(Args&&... args)
{
    T* obj = new T(std::forward<Args>(args)...);
    try {
        obj->AfterConstruction();
    } catch (...) {
        delete obj;
        throw;
    }
    return obj;
}

// Frees an object the way the class library does: BeforeDestruction, then
// the destructors. An exception from BeforeDestruction passes on once the
// object is gone.
template <class T>
void FreeAndNil(T*& obj)
{
    T* doomed = obj;
    obj = nullptr;
    if (!doomed) return;
    try {
        doomed->BeforeDestruction();
    } catch (...) {
        delete doomed;
        throw;
    }
    delete doomed;
}
