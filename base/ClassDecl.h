// Declaring a class's type information in one place, next to its methods:
//
//   const TClassInfo& TControl::StaticClass()
//   {
//       static const TClassInfo info = TClassDecl<TControl>("TControl")
//           .Ord<&TControl::GetLeft, &TControl::SetLeft>("Left")
//           .Str<&TControl::GetHint, &TControl::SetHint>("Hint");
//       return info;
//   }
//
// Accessors are member functions; the declaration turns them into the
// type-erased thunks of TPropInfo.
#pragma once

#include <type_traits>

#include "base/System.h"

namespace classdecl {

template <class M>
struct MemberTraits;
template <class C, class R>
struct MemberTraits<R (C::*)() const> {
    using Class = C;
    using Value = R;
};
template <class C, class A>
struct MemberTraits<void (C::*)(A)> {
    using Class = C;
    using Value = std::remove_cvref_t<A>;
};
template <class C, class F>
struct MemberTraits<F C::*> {
    using Class = C;
    using Value = F;
};

template <class V>
int64_t ToOrd(const V& v)
{
    if constexpr (requires { v.Mask(); }) return int64_t(v.Mask());
    else return int64_t(v);
}
template <class V>
V FromOrd(int64_t v)
{
    if constexpr (requires { V::FromMask(0u); }) return V::FromMask(uint32_t(v));
    else return static_cast<V>(v);
}

}  // namespace classdecl

template <class C>
class TClassDecl {
public:
    explicit TClassDecl(std::string name)
    {
        info_.ClassName = std::move(name);
        if constexpr (!std::is_same_v<C, TObject>) info_.Parent = &C::inherited::StaticClass();
        if constexpr (std::is_base_of_v<TComponent, C> && std::is_constructible_v<C, TComponent*> &&
                      !std::is_abstract_v<C>)
            info_.Construct = [](TComponent* owner) -> TComponent* { return New<C>(owner); };
    }
    operator TClassInfo() && { return std::move(info_); }

    // Ordinal property (integer, enumeration, Boolean, set) of the getter's
    // result type, or of the type given (TColor, TFontCharset).
    template <auto Get, auto Set = nullptr>
    TClassDecl&& Ord(std::string name) &&
    {
        using V = typename classdecl::MemberTraits<decltype(Get)>::Value;
        return std::move(*this).template Ord<Get, Set>(std::move(name), TypeInfoOf(V{}));
    }

    template <auto Get, auto Set = nullptr>
    TClassDecl&& Ord(std::string name, const TTypeInfo& type) &&
    {
        TPropInfo p;
        p.Name = std::move(name);
        p.PropType = &type;
        p.GetOrd = [](const TObject& o) -> int64_t {
            return classdecl::ToOrd((static_cast<const C&>(o).*Get)());
        };
        if constexpr (!std::is_null_pointer_v<decltype(Set)>)
            p.SetOrd = [](TObject& o, int64_t v) {
                using A = typename classdecl::MemberTraits<decltype(Set)>::Value;
                (static_cast<C&>(o).*Set)(classdecl::FromOrd<A>(v));
            };
        info_.Props.push_back(std::move(p));
        return std::move(*this);
    }

    // The declared default of the ordinal property declared just before.
    TClassDecl&& Default(int64_t value) &&
    {
        info_.Props.back().Default = value;
        return std::move(*this);
    }

    template <auto Get, auto Set = nullptr>
    TClassDecl&& Str(std::string name) &&
    {
        TPropInfo p;
        p.Name = std::move(name);
        p.PropType = &StringTypeInfo();
        p.GetStr = [](const TObject& o) -> std::string { return (static_cast<const C&>(o).*Get)(); };
        if constexpr (!std::is_null_pointer_v<decltype(Set)>)
            p.SetStr = [](TObject& o, const std::string& v) { (static_cast<C&>(o).*Set)(v); };
        info_.Props.push_back(std::move(p));
        return std::move(*this);
    }

    // Object-valued property (Font, Items): read through it, as in Font.Name.
    template <auto Get>
    TClassDecl&& Obj(std::string name) &&
    {
        using V = std::remove_pointer_t<typename classdecl::MemberTraits<decltype(Get)>::Value>;
        static const TTypeInfo type = [] {
            TTypeInfo t;
            t.Kind = TTypeKind::Class;
            t.ClassType = &V::StaticClass();
            t.Name = t.ClassType->ClassName;
            return t;
        }();
        TPropInfo p;
        p.Name = std::move(name);
        p.PropType = &type;
        p.GetObj = [](const TObject& o) -> TObject* { return (static_cast<const C&>(o).*Get)(); };
        info_.Props.push_back(std::move(p));
        return std::move(*this);
    }

    template <auto Get, auto Set>
    TClassDecl&& Event(std::string name) &&
    {
        TPropInfo p;
        p.Name = std::move(name);
        p.PropType = &NotifyEventTypeInfo();
        p.GetEvent = [](const TObject& o) -> TNotifyEvent { return (static_cast<const C&>(o).*Get)(); };
        p.SetEvent = [](TObject& o, TNotifyEvent e) { (static_cast<C&>(o).*Set)(e); };
        info_.Props.push_back(std::move(p));
        return std::move(*this);
    }

    template <auto M>
    TClassDecl&& Method(std::string name) &&
    {
        info_.Methods.push_back({std::move(name), [](TObject& self, TObject* sender) {
                                     (static_cast<C&>(self).*M)(sender);
                                 }});
        return std::move(*this);
    }

    template <auto F>
    TClassDecl&& Field(std::string name) &&
    {
        using V = std::remove_pointer_t<typename classdecl::MemberTraits<decltype(F)>::Value>;
        info_.Fields.push_back({std::move(name), &V::StaticClass(),
                                [](const TObject& o) -> TObject* { return static_cast<const C&>(o).*F; },
                                [](TObject& o, TObject* v) { static_cast<C&>(o).*F = static_cast<V*>(v); }});
        return std::move(*this);
    }

    TClassDecl&& Defined(std::string name, void (*read)(TObject&, TReader&)) &&
    {
        info_.Defined.push_back({std::move(name), read});
        return std::move(*this);
    }

    // Event thunk for a member function, for code that wires events itself.
    template <auto M>
    static TNotifyEvent Handler(C& self)
    {
        return {&self, [](TObject& o, TObject* sender) { (static_cast<C&>(o).*M)(sender); }};
    }

private:
    TClassInfo info_;
};
