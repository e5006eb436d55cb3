// Persistent objects, components with ownership, string lists, collections,
// the class registry and the form reader.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/FormStream.h"
#include "base/System.h"

BP_EXCEPTION_CLASS(EComponentError, Exception);
BP_EXCEPTION_CLASS(EResNotFound, Exception);
BP_EXCEPTION_CLASS(EStringListError, Exception);

class TPersistent : public TObject {
    BP_CLASS(TPersistent, TObject)
public:
    // Copies from another object; the default refuses with EConvertError.
    virtual void Assign(const TPersistent* source);
};

enum TComponentStateFlag : uint8_t { csLoading, csReading, csDestroying };
using TComponentState = TSet<TComponentStateFlag>;
enum class TOperation { opInsert, opRemove };

// The automation interface a component's class may implement: a counted
// reference, as automation clients hold one.
class IDispatch {
public:
    virtual int32_t _AddRef() = 0;
    virtual int32_t _Release() = 0;

protected:
    ~IDispatch() = default;
};

class TComponentNames;

class TComponent : public TPersistent {
    BP_CLASS(TComponent, TPersistent)
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    // Must be an identifier (or empty) and unique among the owner's components.
    virtual void SetName(const std::string& name);

    int ComponentCount() const { return int(components_.size()); }
    TComponent* Components(int index) const { return components_.at(size_t(index)); }
    // O(1): the owner keeps an index of its components' names.
    TComponent* FindComponent(std::string_view name) const;

    // Asks to be told (Notification with opRemove) when `other` is
    // destroyed; either side's destruction ends the arrangement.
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

    TComponentState ComponentState() const { return state_; }
    void SetLoading(bool loading);

    // Called once after the component and everything it owns has been read.
    virtual void Loaded();
    // Told when a component is inserted into or removed from this one.
    virtual void Notification(TComponent* component, TOperation operation);
    // Where the form reader places a child it read inside this component.
    virtual void SetParentComponent(TComponent* parent) {}
    // Reads the component's stored properties and children from a form resource.
    virtual void ReadState(TReader& reader);

    // The component's automation interface, or null when its class has none.
    virtual IDispatch* QueryDispatch() { return nullptr; }

    // Raises EComponentError when the component's name is taken here.
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    // Frees the owned components, last first. One that is being destroyed
    // already (it owns, directly or not, what is freeing it) only leaves.
    void DestroyComponents();

protected:
    // The start of destruction: marks csDestroying and tells those who asked
    // (FreeNotification). Every destructor of the class library that still
    // calls on the component's parts runs it first; the first call counts.
    void Destroying();

private:
    void IndexName(TComponent* component);
    void UnindexName(TComponent* component);

    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
    // The named components by name (letter case aside); made with the first.
    std::unique_ptr<TComponentNames> names_;
    std::vector<TComponent*> freeNotifies_;
    TComponentState state_;
};

bool IsValidIdent(std::string_view name);

// --- String lists --------------------------------------------------------

class TStrings : public TPersistent {
    BP_CLASS(TStrings, TPersistent)
public:
    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;
    virtual void Put(int index, const std::string& value) = 0;
    virtual void Insert(int index, const std::string& value) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    int Add(const std::string& value);
    void Assign(const TPersistent* source) override;
    std::vector<std::string> ToVector() const;
};

class TStringList : public TStrings {
    BP_CLASS(TStringList, TStrings)
public:
    int Count() const override { return int(items_.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& value) override;
    void Insert(int index, const std::string& value) override;
    void Delete(int index) override;
    void Clear() override;
    TNotifyEvent OnChange;

private:
    void CheckIndex(int index, int limit) const;
    void Changed();
    std::vector<std::string> items_;
};

// --- Collections ---------------------------------------------------------

class TCollection;

class TCollectionItem : public TPersistent {
    BP_CLASS(TCollectionItem, TPersistent)
public:
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;
    TCollection* Collection() const { return collection_; }
    int Index() const;

private:
    friend class TCollection;
    TCollection* collection_;
};

class TCollection : public TPersistent {
    BP_CLASS(TCollection, TPersistent)
public:
    using TItemFactory = TCollectionItem* (*)(TCollection*);
    explicit TCollection(TItemFactory factory) : factory_(factory) {}
    ~TCollection() override;
    TCollectionItem* Add() { return factory_(this); }
    int Count() const { return int(items_.size()); }
    TCollectionItem* Items(int index) const { return items_.at(size_t(index)); }
    void Clear();

private:
    friend class TCollectionItem;
    TItemFactory factory_;
    std::vector<TCollectionItem*> items_;
};

// --- Class registry ------------------------------------------------------

void RegisterClass(TClass cls);
void UnRegisterClass(TClass cls);
TClass FindClass(std::string_view name);  // null when not registered

// --- Form reader ---------------------------------------------------------

// Reads a binary form resource into components. Corrupt or hostile input
// raises EReadError; what was created so far belongs to the root, which
// frees it.
class TReader {
public:
    TReader(const uint8_t* data, size_t size, std::vector<TComponent*>& loaded);

    // Reads a whole resource into an existing root component.
    void ReadRootComponent(TComponent& root);

    TComponent* Root() const { return root_; }
    TFormInput& Input() { return input_; }

    // For classes that read their own stored values (TDefinedProp). Values
    // outside the range raise EReadError "Invalid property value".
    int32_t ReadInteger(int32_t min = INT32_MIN, int32_t max = INT32_MAX);
    std::string ReadString();
    void ReadListBegin();
    bool EndOfList() const { return input_.EndOfList(); }
    void ReadListEnd() { input_.ReadListEnd(); }

    // Used by TComponent::ReadState.
    void ReadProperties(TPersistent& instance);
    void ReadChildren(TComponent& parent);

private:
    void ReadProperty(TPersistent& instance);
    void ReadPropValue(TPersistent& instance, const TPropInfo& prop);
    void ReadCollection(TCollection& collection);
    void ReadChild(TComponent& parent, const TComponentHeader& header, size_t offset);
    [[noreturn]] void Fail(std::string_view what) const { input_.Fail(what); }

    TFormInput input_;
    std::vector<TComponent*>& loaded_;
    TComponent* root_ = nullptr;
    int depth_ = 0;
    // The components whose entries enclose the one being read.
    std::vector<TComponent*> reading_;
};

// Reads the resources of instance's class chain, from the class below
// rootAncestor down to instance's own class, each resource named after its
// class in capitals; then runs Loaded once for everything read. False when
// no class of the chain has a resource.
bool InitInheritedComponent(TComponent& instance, TClass rootAncestor);
// Reads one resource (RCDATA) into instance and runs Loaded.
void ReadComponentResource(TComponent& instance, const uint8_t* data, size_t size);
// Reads resources into instance in the order given, as those of a class
// chain are read (ancestors first); then runs Loaded once for everything
// read.
void ReadComponentResources(TComponent& instance, const std::vector<std::span<const uint8_t>>& resources);
