#include "platform/Classes.h"

#include <algorithm>
#include <map>

#include "base/ClassDecl.h"
#include "base/NameIndex.h"
#include "platform/Resources.h"
#include "typeinfo/TypInfo.h"

// --- TPersistent -----------------------------------------------------------

const TClassInfo& TPersistent::StaticClass()
{
    // Built on first use and then kept. The address of this object identifies the class: the
    // registry compares classes by pointer.
    static const TClassInfo info = TClassDecl<TPersistent>("TPersistent");
    return info;
}

void TPersistent::Assign(const TPersistent* source)
{
    // The end of the line for assignments no descendant handles: TStrings::Assign, for one, falls
    // back to it for a source that is not a string list. A null source is reported as nil.
    const std::string from = source ? source->ClassName() : std::string("nil");
    throw EConvertError("Cannot assign a " + from + " to a " + ClassName());
}

// --- Component names ----------------------------------------------------------

struct TComponentName {
    // The index takes its key from the component itself, so name_ must not change while the
    // component is indexed.
    std::string_view operator()(const TComponent* component) const { return component->Name(); }
};
class TComponentNames : public TNameIndex<TComponent*, TComponentName> {};

// --- TComponent ------------------------------------------------------------

const TClassInfo& TComponent::StaticClass()
{
    static const TClassInfo info =
        TClassDecl<TComponent>("TComponent").Str<&TComponent::Name, &TComponent::SetName>("Name");
    return info;
}

TComponent::TComponent(TComponent* owner)
{
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Linked components hear of the end first, while the owned ones still exist; the owner is left
    // last.
    Destroying();
    DestroyComponents();
    if (owner_) owner_->RemoveComponent(this);
}

void TComponent::Destroying()
{
    // The state marks that the notices have gone out, so a second call sends none.
    if (state_.Contains(csDestroying)) return;
    state_ += csDestroying;
    // The last entry is taken afresh on each pass and unlinked on both sides before the call, so
    // the list may change during Notification without upsetting the loop.
    while (!freeNotifies_.empty()) {
        TComponent* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        std::erase(other->freeNotifies_, this);
        other->Notification(this, TOperation::opRemove);
    }
}

void TComponent::FreeNotification(TComponent* other)
{
    // The link is stored on both sides, so whichever component goes first can notify the other and
    // clear its entry. Asking twice adds nothing.
    if (!other || other == this) return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) == freeNotifies_.end()) {
        freeNotifies_.push_back(other);
        other->freeNotifies_.push_back(this);
    }
}

void TComponent::RemoveFreeNotification(TComponent* other)
{
    // Both halves go together; a half left behind would later be used to reach a freed component.
    if (!other) return;
    std::erase(freeNotifies_, other);
    std::erase(other->freeNotifies_, this);
}

bool IsValidIdent(std::string_view name)
{
    // Only ASCII letters, digits and the underscore count, whatever the locale: Edit1 passes,
    // 1Edit and an empty name do not.
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (name.empty() || !alpha(name[0])) return false;
    return std::all_of(name.begin() + 1, name.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

void TComponent::SetName(const std::string& name)
{
    // The same name, perhaps in other letter case, needs no check for validity or duplicates, only
    // its new spelling.
    if (SameText(name, name_)) {
        if (owner_) owner_->UnindexName(this);
        name_ = name;
        if (owner_) owner_->IndexName(this);
        return;
    }
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError("'" + name + "' is not a valid component name");
    // An empty name skips both checks, so one owner may hold several unnamed components.
    if (!name.empty() && owner_) {
        const TComponent* other = owner_->FindComponent(name);
        if (other && other != this) throw EComponentError("A component named " + name + " already exists");
    }
    // Taken out under the old name before name_ changes, then entered under the new one; after the
    // change the index could no longer find the old entry by its key.
    if (owner_) owner_->UnindexName(this);
    name_ = name;
    if (owner_) owner_->IndexName(this);
}

TComponent* TComponent::FindComponent(std::string_view name) const
{
    // The index is made with the first named component, so without one there is nothing to search.
    if (name.empty() || !names_) return nullptr;
    TComponent* const* found = names_->Find(name);
    return found ? *found : nullptr;
}

void TComponent::IndexName(TComponent* component)
{
    if (component->name_.empty()) return;
    if (!names_) names_ = std::make_unique<TComponentNames>();
    names_->Insert(component);
}

void TComponent::UnindexName(TComponent* component)
{
    if (!component->name_.empty() && names_) names_->Erase(component);
}

void TComponent::SetLoading(bool loading)
{
    if (loading) state_ += csLoading;
    else state_ -= csLoading;
}

void TComponent::Loaded() { SetLoading(false); }

void TComponent::Notification(TComponent* component, TOperation operation)
{
    // A published field naming a component that goes must not dangle.
    if (operation != TOperation::opRemove) return;
    // Fields are declared class by class, so the walk climbs from the actual class through its
    // ancestors to reach inherited ones too.
    for (TClass c = ClassType(); c; c = c->Parent)
        for (const TFieldInfo& field : c->Fields)
            if (field.Get(*this) == component) field.Set(*this, nullptr);
}

void TComponent::ReadState(TReader& reader)
{
    // The stream holds the property list first and the child list after it; reading them in the
    // other order would misread both.
    reader.ReadProperties(*this);
    reader.ReadChildren(*this);
}

void TComponent::InsertComponent(TComponent* component)
{
    // Checked before anything changes, so a clash leaves the owner as it was. A component inserted
    // by its constructor has no name yet and passes.
    if (FindComponent(component->name_))
        throw EComponentError("A component named " + component->name_ + " already exists");
    components_.push_back(component);
    component->owner_ = this;
    IndexName(component);
    Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    // Sent while the component is still listed, named and owned, so a handler can rely on all
    // three.
    Notification(component, TOperation::opRemove);
    // Components mostly leave newest first: search from the back.
    const auto it = std::find(components_.rbegin(), components_.rend(), component);
    // A reverse iterator's base lies one element further on. In A, B, C the search for B has its
    // base at C, and stepping once more gives B itself, the one to erase.
    if (it != components_.rend()) components_.erase(std::next(it).base());
    UnindexName(component);
    component->owner_ = nullptr;
}

void TComponent::DestroyComponents()
{
    // A component being destroyed finds no more names; the index goes
    // whole rather than entry by entry.
    if (state_.Contains(csDestroying)) names_.reset();
    // Last created goes first; each is taken out before it is freed.
    while (!components_.empty()) {
        TComponent* last = components_.back();
        RemoveComponent(last);
        // A component already in its destructor must not be deleted again. Its owner link is now
        // null, so that destructor will not come back to this list.
        if (!last->state_.Contains(csDestroying)) delete last;
    }
}

// --- TStrings ----------------------------------------------------------------

namespace {
void ReadStrings(TObject& self, TReader& reader)
{
    auto& strings = static_cast<TStrings&>(self);
    // The streamed lines replace what is there, so a descendant form's list does not add to its
    // ancestor's.
    strings.Clear();
    reader.ReadListBegin();
    while (!reader.EndOfList()) strings.Add(reader.ReadString());
    reader.ReadListEnd();
}
}  // namespace

const TClassInfo& TStrings::StaticClass()
{
    static const TClassInfo info = TClassDecl<TStrings>("TStrings").Defined("Strings", ReadStrings);
    return info;
}

int TStrings::Add(const std::string& value)
{
    const int index = Count();
    Insert(index, value);
    return index;
}

void TStrings::Assign(const TPersistent* source)
{
    // Only another string list can be copied; the cast drops const just for the class test, and
    // the source is only read.
    const auto* other = As<TStrings>(const_cast<TPersistent*>(source));
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this) return;
    // Copied out before Clear, so a source whose lines depend on this list still gives its old
    // ones.
    const std::vector<std::string> items = other->ToVector();
    Clear();
    for (const std::string& s : items) Add(s);
}

std::vector<std::string> TStrings::ToVector() const
{
    std::vector<std::string> result;
    for (int i = 0; i < Count(); ++i) result.push_back(Get(i));
    return result;
}

const TClassInfo& TStringList::StaticClass()
{
    static const TClassInfo info = TClassDecl<TStringList>("TStringList");
    return info;
}

void TStringList::CheckIndex(int index, int limit) const
{
    // The limit itself is excluded. Insert passes Count() + 1, so with three items index 3
    // appends, while Get, Put and Delete refuse it.
    if (index < 0 || index >= limit) throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

void TStringList::Changed()
{
    if (OnChange) OnChange(this);
}

std::string TStringList::Get(int index) const
{
    CheckIndex(index, Count());
    return items_[size_t(index)];
}

void TStringList::Put(int index, const std::string& value)
{
    CheckIndex(index, Count());
    items_[size_t(index)] = value;
    Changed();
}

void TStringList::Insert(int index, const std::string& value)
{
    CheckIndex(index, Count() + 1);
    items_.insert(items_.begin() + index, value);
    Changed();
}

void TStringList::Delete(int index)
{
    CheckIndex(index, Count());
    items_.erase(items_.begin() + index);
    Changed();
}

void TStringList::Clear()
{
    // Clearing an empty list reports no change.
    if (items_.empty()) return;
    items_.clear();
    Changed();
}

// --- Collections ---------------------------------------------------------------

const TClassInfo& TCollectionItem::StaticClass()
{
    static const TClassInfo info = TClassDecl<TCollectionItem>("TCollectionItem");
    return info;
}

TCollectionItem::TCollectionItem(TCollection* collection) : collection_(collection)
{
    // The item lists itself with its collection, which owns it from then on: Clear deletes
    // whatever is in the list.
    if (collection_) collection_->items_.push_back(this);
}

TCollectionItem::~TCollectionItem()
{
    if (!collection_) return;
    auto& items = collection_->items_;
    // The search result is not tested, so an item must stay in its collection's list until its
    // destructor runs.
    items.erase(std::find(items.begin(), items.end(), this));
}

int TCollectionItem::Index() const
{
    // Found by searching, so the index follows deletions of earlier items; an item without a
    // collection gives -1.
    if (!collection_) return -1;
    const auto& items = collection_->items_;
    return int(std::find(items.begin(), items.end(), this) - items.begin());
}

const TClassInfo& TCollection::StaticClass()
{
    static const TClassInfo info = TClassDecl<TCollection>("TCollection");
    return info;
}

TCollection::~TCollection() { Clear(); }

// The item's destructor takes it out of the list, which is what ends the loop. Starting from the
// back means no other items have to move.
void TCollection::Clear()
{
    while (!items_.empty()) delete items_.back();
}

// --- Class registry --------------------------------------------------------------

namespace {
std::map<std::string, TClass>& Registry()
{
    // A local static exists from the first call, so units can register classes whatever order they
    // initialise in.
    static std::map<std::string, TClass> registry;
    return registry;
}
}  // namespace

// The upper-case key makes lookups ignore letter case. A second class of the same name replaces
// the first.
void RegisterClass(TClass cls) { Registry()[UpperCase(cls->ClassName)] = cls; }

void UnRegisterClass(TClass cls)
{
    auto it = Registry().find(UpperCase(cls->ClassName));
    // Removed only if the entry is still this class, so a later class registered under the name
    // stays.
    if (it != Registry().end() && it->second == cls) Registry().erase(it);
}

TClass FindClass(std::string_view name)
{
    auto it = Registry().find(UpperCase(name));
    return it == Registry().end() ? nullptr : it->second;
}

// --- TReader -----------------------------------------------------------------------

namespace {
const char* const kInvalidPropertyValue = "Invalid property value";

// A name unique among the owner's components: Form1, Form1_1, Form1_2...
std::string UniqueRootName(const TComponent& root, const std::string& name)
{
    const TComponent* owner = root.Owner();
    if (!owner || name.empty()) return name;
    auto taken = [&](const std::string& candidate) {
        const TComponent* other = owner->FindComponent(candidate);
        // The root's own present name does not count as taken. A root already renamed Form1_1
        // keeps that name when a further resource calls it Form1 again.
        return other && other != &root;
    };
    if (!taken(name)) return name;
    for (int i = 1;; ++i) {
        std::string candidate = name + "_" + std::to_string(i);
        if (!taken(candidate)) return candidate;
    }
}
}  // namespace

TReader::TReader(const uint8_t* data, size_t size, std::vector<TComponent*>& loaded)
    : input_(data, size), loaded_(loaded)
{
}

void TReader::ReadRootComponent(TComponent& root)
{
    root_ = &root;
    input_.ReadSignature();
    // Kept so that a failure over the name is reported at the component's header, not at the place
    // reading has reached.
    const size_t offset = input_.Position();
    const TComponentHeader header = input_.ReadComponentHeader();
    try {
        root.SetName(UniqueRootName(root, header.Name));
    } catch (const EReadError&) {
        // A read error passes through as it is; wrapping it below would add a second prefix and
        // another position.
        throw;
    } catch (const Exception& e) {
        input_.FailAt("Error reading " + header.Name + ": " + e.Message(), offset);
    }
    // With several resources the root comes by once for each, but it must be listed once for
    // Loaded to run once.
    if (std::find(loaded_.begin(), loaded_.end(), &root) == loaded_.end()) {
        root.SetLoading(true);
        loaded_.push_back(&root);
    }
    // The stack holds the components whose entries are open; ReadChild uses it to refuse a
    // component placed inside itself.
    reading_.push_back(&root);
    root.ReadState(*this);
    reading_.pop_back();
}

void TReader::ReadChildren(TComponent& parent)
{
    // Nesting recurses through ReadChild and ReadState, so the limit bounds the call stack however
    // deep the data claims to go. Collections share the same counter.
    if (++depth_ > kMaxNestingDepth) Fail("Components nested too deeply");
    while (!input_.EndOfList()) {
        const size_t offset = input_.Position();
        const TComponentHeader header = input_.ReadComponentHeader();
        ReadChild(parent, header, offset);
    }
    input_.ReadListEnd();
    --depth_;
}

void TReader::ReadChild(TComponent& parent, const TComponentHeader& header, size_t offset)
{
    TComponent* child = nullptr;
    if (header.Flags & ffInherited) {
        // An inherited entry changes a component that an ancestor's resource has already made. The
        // lookup is on the root, which owns the components at all levels, not on the visual
        // parent.
        child = root_->FindComponent(header.Name);
        if (!child) input_.FailAt("Ancestor for '" + header.Name + "' not found", offset);
        if (!SameText(child->ClassName(), header.ClassName))
            input_.FailAt("Ancestor for '" + header.Name + "' is a " + child->ClassName() + ", not a " +
                              header.ClassName,
                          offset);
        // Its own entry, or one of its children's, encloses this one.
        if (std::find(reading_.begin(), reading_.end(), child) != reading_.end())
            input_.FailAt("Component " + header.Name + " cannot be inside itself", offset);
    } else {
        const TClass cls = FindClass(header.ClassName);
        if (!cls || !cls->Construct) input_.FailAt("Class " + header.ClassName + " not found", offset);
        try {
            // The root becomes the owner, while the parent is set separately below. Should a later
            // step fail, the child is still freed with the root.
            child = cls->Construct(root_);
            child->SetLoading(true);
            // Listed on creation, so a parent's Loaded runs before that of its children.
            loaded_.push_back(child);
            child->SetName(header.Name);
        } catch (const EReadError&) {
            throw;
        } catch (const Exception& e) {
            input_.FailAt("Error creating " + header.Name + ": " + e.Message(), offset);
        }
        if (const TFieldInfo* field = root_->ClassType()->FindField(header.Name)) {
            // The field is typed in the form's code, so storing a component of an unrelated class
            // would break its users.
            if (!child->InheritsFrom(field->FieldClass))
                input_.FailAt("Field " + header.Name + " is not of class " + header.ClassName, offset);
            // Set before the child's properties are read; TComponent::Notification clears it when
            // the child goes.
            field->Set(*root_, child);
        }
    }
    try {
        // Placed before its properties are read, so their setters run with the parent known.
        child->SetParentComponent(&parent);
    } catch (const Exception& e) {
        input_.FailAt("Error placing " + header.Name + ": " + e.Message(), offset);
    }
    reading_.push_back(child);
    child->ReadState(*this);
    reading_.pop_back();
}

void TReader::ReadProperties(TPersistent& instance)
{
    while (!input_.EndOfList()) ReadProperty(instance);
    input_.ReadListEnd();
}

void TReader::ReadProperty(TPersistent& instance)
{
    // Errors in the name or the value are reported at the start of the property.
    const size_t offset = input_.Position();
    const std::string path = input_.ReadPropName();
    const auto* component = As<TComponent>(&instance);
    // "Error reading Form1.Colour: Property Colour does not exist"
    const std::string reading =
        "Error reading " + (component ? component->Name() : std::string(instance.ClassName())) + "." + path + ": ";
    std::string_view rest = path;
    TObject* target = &instance;
    try {
        // Font.Name: every segment but the last names an object-valued property.
        for (size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1)) {
            // For Font.Name the dot is at 4: Font is resolved to its object, rest becomes Name,
            // and the loop ends with Name left for the lookup below.
            const TPropInfo* prop = target->ClassType()->FindProp(rest.substr(0, dot));
            TObject* next = prop && prop->GetObj ? prop->GetObj(*target) : nullptr;
            if (!next) input_.FailAt(reading + "Property " + path + " does not exist", offset);
            target = next;
        }
        if (const TPropInfo* prop = target->ClassType()->FindProp(rest)) {
            // The cast is unchecked, so objects published as properties must descend from
            // TPersistent.
            ReadPropValue(static_cast<TPersistent&>(*target), *prop);
        } else if (const TDefinedProp* defined = target->ClassType()->FindDefined(rest)) {
            // A defined property has no typed value: its own reader must consume exactly what was
            // stored, or the next property is read from the wrong place.
            defined->Read(*target, *this);
        } else {
            input_.FailAt(reading + "Property " + path + " does not exist", offset);
        }
    } catch (const EReadError&) {
        throw;
    } catch (const Exception& e) {
        input_.FailAt(reading + e.Message(), offset);
    }
}

void TReader::ReadPropValue(TPersistent& instance, const TPropInfo& prop)
{
    // The property's declared type, not the stored value, picks the branch; a value of the wrong
    // kind is an error rather than being converted.
    const TTypeInfo& type = *prop.PropType;
    switch (type.Kind) {
    case TTypeKind::Integer: {
        int64_t value;
        // An integer may be stored as a named constant of its type. Peeking leaves it unread for
        // whichever branch takes it.
        if (input_.PeekValue() == TValueType::vaIdent) {
            const std::string ident = input_.ReadIdent();
            auto it = std::find_if(type.Idents.begin(), type.Idents.end(),
                                   [&](const TIdentMapEntry& e) { return SameText(e.Name, ident); });
            if (it == type.Idents.end()) Fail(kInvalidPropertyValue);
            value = it->Value;
        } else {
            value = input_.ReadInteger();
        }
        // Compared while still 64 bits wide, so a value too large for the property is refused
        // instead of wrapping round. Named constants pass the same test.
        if (value < type.MinValue || value > type.MaxValue) Fail(kInvalidPropertyValue);
        SetOrdProp(instance, prop, value);
        break;
    }
    case TTypeKind::Enumeration: {
        // Booleans arrive as vaFalse/vaTrue and resolve like any other name.
        const int32_t value = GetEnumValue(type, input_.ReadIdent());
        // An unresolved name would reach the setter as -1; refuse it here.
        if (value < type.MinValue || value > type.MaxValue) Fail(kInvalidPropertyValue);
        SetOrdProp(instance, prop, value);
        break;
    }
    case TTypeKind::Set: {
        if (input_.ReadValue() != TValueType::vaSet) Fail(kInvalidPropertyValue);
        // One bit per element: ordinals 0 and 2 give 1 + 4, a mask of 5. An empty set gives 0.
        uint32_t mask = 0;
        for (const std::string& element : input_.ReadSetElements()) {
            const int32_t ordinal = GetEnumValue(*type.CompType, element);
            if (ordinal < 0) Fail(kInvalidPropertyValue);
            if (ordinal <= 31) mask |= uint32_t(1) << ordinal;
        }
        SetOrdProp(instance, prop, mask);
        break;
    }
    case TTypeKind::String:
        if (!prop.SetStr) Fail("Property " + prop.Name + " is read-only");
        prop.SetStr(instance, input_.ReadString());
        break;
    case TTypeKind::Method: {
        if (input_.PeekValue() == TValueType::vaNil) {
            input_.ReadValue();
            // A stored nil clears the event, so a descendant form can drop a handler its ancestor
            // set.
            prop.SetEvent(instance, {});
            break;
        }
        const std::string name = input_.ReadIdent();
        const TMethodInfo* method = root_->ClassType()->FindMethod(name);
        if (!method) Fail("Method " + name + " not found");
        // The handler is looked up in the root's class and bound to the root, even when the event
        // belongs to a nested child.
        prop.SetEvent(instance, {root_, method->Code});
        break;
    }
    case TTypeKind::Class: {
        TObject* object = prop.GetObj(instance);
        if (auto* collection = As<TCollection>(object); collection && input_.PeekValue() == TValueType::vaCollection) {
            input_.ReadValue();
            ReadCollection(*collection);
        } else if (input_.PeekValue() == TValueType::vaNil) {
            // The nil is consumed and the object stays as it is.
            input_.ReadValue();
        } else {
            Fail(kInvalidPropertyValue);
        }
        break;
    }
    default:
        Fail(kInvalidPropertyValue);
    }
}

void TReader::ReadCollection(TCollection& collection)
{
    if (++depth_ > kMaxNestingDepth) Fail("Collections nested too deeply");
    // The streamed items replace those present, including ones an ancestor's resource supplied.
    collection.Clear();
    while (!input_.EndOfList()) {
        input_.ReadItemStart();  // items are read in stream order, whatever order they store
        ReadProperties(*collection.Add());
    }
    input_.ReadListEnd();
    --depth_;
}

int32_t TReader::ReadInteger(int32_t min, int32_t max)
{
    // Taken before the read, so the error points at the number and not past it. The range test
    // comes before the narrowing to 32 bits.
    const size_t offset = input_.Position();
    const int64_t value = input_.ReadInteger();
    if (value < min || value > max) input_.FailAt(kInvalidPropertyValue, offset);
    return int32_t(value);
}

std::string TReader::ReadString() { return input_.ReadString(); }

void TReader::ReadListBegin()
{
    if (input_.ReadValue() != TValueType::vaList) Fail("List expected");
}

// --- Reading resources into components ------------------------------------------

namespace {
void RunLoaded(std::vector<TComponent*>& loaded)
{
    // Runs in order of creation, the root first. If reading throws, this step is not reached and
    // no component gets its Loaded call.
    for (TComponent* component : loaded) component->Loaded();
}
}  // namespace

void ReadComponentResource(TComponent& instance, const uint8_t* data, size_t size)
{
    std::vector<TComponent*> loaded;
    TReader reader(data, size, loaded);
    reader.ReadRootComponent(instance);
    RunLoaded(loaded);
}

void ReadComponentResources(TComponent& instance, const std::vector<std::span<const uint8_t>>& resources)
{
    // One list serves all the resources, so components from the first wait for the last before
    // Loaded, by which time descendants' changes are in.
    std::vector<TComponent*> loaded;
    for (const std::span<const uint8_t> resource : resources) {
        TReader reader(resource.data(), resource.size(), loaded);
        reader.ReadRootComponent(instance);
    }
    RunLoaded(loaded);
}

bool InitInheritedComponent(TComponent& instance, TClass rootAncestor)
{
    std::vector<TClass> chain;
    // Collected from the actual class upwards, stopping short of rootAncestor.
    for (TClass c = instance.ClassType(); c && c != rootAncestor; c = c->Parent) chain.push_back(c);
    std::vector<std::span<const uint8_t>> resources;
    // Read in reverse, ancestors first, since a descendant's resource refers to components its
    // ancestors created. If TB derives from TA, the chain is TB, TA and the resources are read TA,
    // TB. A class without a resource is skipped.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (const auto resource = FindResource(UpperCase((*it)->ClassName), "RCDATA"))
            resources.emplace_back(resource->Data, resource->Size);
    ReadComponentResources(instance, resources);
    // False tells the caller that no class in the chain had a resource and nothing was read.
    return !resources.empty();
}
