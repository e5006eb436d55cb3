/*
 * Holds text styles that inherit from a parent style and tells registered windows when one
 * changes. A setter first checks the lock, then writes either to a bound record or to the style's
 * own field; a changed own field that affects appearance goes through Store, which posts notices
 * and calls OnChange, while a write to a bound record does neither. Getters read from the same
 * place and climb to the parent where the value means "inherit". The registries, the lock and the
 * defaults share one process-wide state, which kStylesInitialization sets up before the first
 * style is made and kStylesFinalization takes down.
 */
#include "styles/kStyles.h"

#include <vector>

#include "base/ClassDecl.h"
#include "framework/CustomForm.h"
#include "framework/Lister.h"
#include "platform/Controls.h"

namespace {

// Takes a registered window out of the registry when it is destroyed, so a
// broadcast never meets a freed window.
class TWindowWatcher : public TComponent {
public:
    TWindowWatcher() : TComponent(nullptr) {}
    void Notification(TComponent* component, TOperation operation) override;
};

// The pointers are null before initialization, and the lists are null again after finalization,
// which is why their users test them. The two default pointers refer to objects that also stand in
// the registries; the destructors of those objects reset them.
struct {
    pList* categories = nullptr;
    pList* styles = nullptr;
    pList* windows = nullptr;
    TWindowWatcher* watcher = nullptr;
    int32_t categoryCounter = 0;
    bool locked = false;
    TkStyleCategory* defaultCategory = nullptr;
    TkStyle* defaultStyle = nullptr;
} state;

// A style constructed with this number gets no parent, even when one is passed in, so the
// inheritance walk of the getters ends there.
constexpr int32_t kRootStyleNum = 32;

void TWindowWatcher::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // Finalization drops the window list while the watcher still lives, so a removal can arrive
    // with no list to update.
    if (operation == TOperation::opRemove && state.windows) state.windows->Remove(component);
}

}  // namespace

const TTypeInfo& TypeInfoOf(TkStyleSet)
{
    static const TTypeInfo info = MakeSetTypeInfo("TkStyleSet", TypeInfoOf(TkStyleType{}));
    return info;
}

// --- TkStyleCategory ---------------------------------------------------------------

const TClassInfo& TkStyleCategory::StaticClass()
{
    static const TClassInfo info = TClassDecl<TkStyleCategory>("TkStyleCategory")
        .Ord<&TkStyleCategory::ID, &TkStyleCategory::SetID>("ID")
        .Ord<&TkStyleCategory::IsGlobal, &TkStyleCategory::SetIsGlobal>("IsGlobal")
        .Str<&TkStyleCategory::Name, &TkStyleCategory::SetName>("Name")
        .Str<&TkStyleCategory::SampleText, &TkStyleCategory::SetSampleText>("SampleText");
    return info;
}

// The ID is the counter before it is raised: the first category after initialization gets 0, the
// next 1. Freeing a category does not lower the counter, so its number is not handed out again
// until the next initialization.
TkStyleCategory::TkStyleCategory(const std::string& name, bool isGlobal)
    : FID(state.categoryCounter), FIsGlobal(isGlobal), FName(name)
{
    if (state.categories) state.categories->Add(this);
    ++state.categoryCounter;
}

TkStyleCategory::~TkStyleCategory()
{
    if (state.categories) state.categories->Remove(this);
    if (state.defaultCategory == this) state.defaultCategory = nullptr;
}

// --- TkStyle -------------------------------------------------------------------------

const TClassInfo& TkStyle::StaticClass()
{
    // The declared defaults match what ResetToDefaults gives a style with a parent, so the two
    // should be changed together.
    static const TClassInfo info = TClassDecl<TkStyle>("TkStyle")
        .Ord<&TkStyle::BackColor, &TkStyle::SetBackColor>("BackColor", ColorTypeInfo()).Default(clDefault)
        .Ord<&TkStyle::Category, &TkStyle::SetCategory>("Category")
        .Ord<&TkStyle::CharCase, &TkStyle::SetCharCase>("CharCase").Default(csMixed)
        .Ord<&TkStyle::EOLFilled, &TkStyle::SetEOLFilled>("EOLFilled").Default(false)
        .Str<&TkStyle::FontName, &TkStyle::SetFontName>("FontName")
        .Ord<&TkStyle::FontSize, &TkStyle::SetFontSize>("FontSize")
        .Ord<&TkStyle::FontStyle, &TkStyle::SetFontStyle>("FontStyle")
        .Ord<&TkStyle::ReadOnly, &TkStyle::SetReadOnly>("ReadOnly").Default(false)
        .Ord<&TkStyle::DefaultFont, &TkStyle::SetDefaultFont>("DefaultFont").Default(true)
        .Ord<&TkStyle::ForeColor, &TkStyle::SetForeColor>("ForeColor", ColorTypeInfo()).Default(clDefault)
        .Ord<&TkStyle::HotSpot, &TkStyle::SetHotSpot>("HotSpot").Default(false)
        .Str<&TkStyle::Name, &TkStyle::SetName>("Name")
        .Ord<&TkStyle::StyleNum, &TkStyle::SetStyleNum>("StyleNum")
        .Ord<&TkStyle::Visible, &TkStyle::SetVisible>("Visible").Default(true)
        .Ord<&TkStyle::SyntaxStyle, &TkStyle::SetSyntaxStyle>("SyntaxStyle", TypeInfoOf(TkStyleSet{}))
        .Event<&TkStyle::OnChange, &TkStyle::SetOnChange>("OnChange");
    return info;
}

TkStyle::TkStyle(const std::string& name, int32_t styleNum, TkStyle* parent)
    : FName(name), FStyleNum(styleNum), FSyntaxStyle{stFont, stFontStyles, stColors, stScint}
{
    // With no parent given, the default style steps in. If that does not exist yet either, the
    // style stays without a parent and ResetToDefaults treats it as a root.
    if (styleNum != kRootStyleNum) FParent = parent ? parent : state.defaultStyle;
    // Lets the setters called by ResetToDefaults get past Frozen, so a style made while the lock
    // is on still receives its defaults.
    FConstructing = true;
    ResetToDefaults();
    FConstructing = false;
    if (state.styles) state.styles->Add(this);
}

TkStyle::~TkStyle()
{
    // Once the style has left the registry, FindLiveStyle answers null for notices about it that
    // are still queued.
    if (state.styles) state.styles->Remove(this);
    if (state.defaultStyle == this) state.defaultStyle = nullptr;
}

bool TkStyle::Frozen() const { return state.locked && !FConstructing; }

// Gives the address of the field in the first binding that is set, in the order editor style, text
// style, font record; with both an editor and a text style set, the text style is ignored. Null
// means either no binding or a bound record without such a field, so callers for which that
// matters also ask Bound().
template <class T>
T* TkStyle::BoundField(T TkEditorStyle::*editor, T TkTextStyle::*text, T TkFontRecord::*font) const
{
    if (FEditorStyle) return &(FEditorStyle->*editor);
    if (FTextStyle) return text ? &(FTextStyle->*text) : nullptr;
    if (FFontRecord) return font ? &(FFontRecord->*font) : nullptr;
    return nullptr;
}

// An equal value ends here, so writing the same value twice posts no second notice and does not
// call OnChange again.
template <class T>
void TkStyle::Store(T TkStyle::*field, const T& value)
{
    if (this->*field == value) return;
    this->*field = value;
    Changed();
}

void TkStyle::Changed()
{
    BroadcastStyleChange(*this);
    if (FOnChange) FOnChange(this);
}

void TkStyle::ResetToDefaults()
{
    // A child gets the marks that mean "inherit": clDefault, DefaultFont and size 0. A root has
    // nobody to ask and needs concrete values. The child's own font name is left alone, because an
    // unbound child with DefaultFont on reads its parent's name whatever that field holds.
    if (FParent) {
        SetBackColor(clDefault);
        SetForeColor(clDefault);
        SetDefaultFont(true);
        SetFontSize(0);
    } else {
        SetBackColor(clWindow);
        SetForeColor(clWindowText);
        SetDefaultFont(false);
        SetFontName(FormFontName());
        SetFontSize(10);
    }
    SetEOLFilled(false);
    SetReadOnly(false);
    SetVisible(true);
    SetCharCase(csMixed);
    SetFontStyle({});
    SetHotSpot(false);
}

void TkStyle::Assign(const TPersistent* source)
{
    if (!source) {
        ResetToDefaults();
        return;
    }
    if (!source->Is<TkStyle>()) return;
    const auto& from = static_cast<const TkStyle&>(*source);
    FSyntaxStyle = from.FSyntaxStyle;
    // The stored form turns a colour that equals the source parent's into clDefault, so this style
    // goes on to follow its own parent instead of freezing the source's inherited colour.
    SetBackColor(from.StoredBackColor());
    SetForeColor(from.StoredForeColor());
    SetDefaultFont(from.DefaultFont());
    SetEOLFilled(from.EOLFilled());
    SetReadOnly(from.ReadOnly());
    SetVisible(from.Visible());
    SetCharCase(from.CharCase());
    SetFontSize(from.FontSize());
    SetFontStyle(from.FontStyle());
    // After DefaultFont: the font name decides that flag once more.
    SetFontName(from.FontName());
    SetHotSpot(from.HotSpot());
    SetStyleNum(from.StyleNum());
    SetName(from.Name());
}

// Colours --------------------------------------------------------------------------

void TkStyle::WriteColor(TColor value, TColor TkEditorStyle::*editor, TColor TkTextStyle::*text,
                         TColor TkFontRecord::*font, TColor TkStyle::*own, TColor (TkStyle::*parentColor)() const)
{
    // Bound and unbound styles treat clDefault differently. If the parent shows clWindow, a bound
    // record receives clWindow and no longer follows the parent, whereas an unbound style keeps
    // clDefault and picks up later changes of the parent.
    if (Frozen()) return;
    // A binding holds concrete colours: clDefault is resolved on the way in.
    if (TColor* bound = BoundField(editor, text, font))
        *bound = value == clDefault && FParent ? (FParent->*parentColor)() : value;
    else
        Store(own, value);
}

// The colour as held, before inheritance, so it may be clDefault.
TColor TkStyle::HeldBackColor() const
{
    const TColor* bound = BoundField(&TkEditorStyle::BackColor, &TkTextStyle::BackColor, &TkFontRecord::BackColor);
    return bound ? *bound : FBackColor;
}

TColor TkStyle::HeldForeColor() const
{
    const TColor* bound = BoundField(&TkEditorStyle::ForeColor, &TkTextStyle::Color, &TkFontRecord::ForeColor);
    return bound ? *bound : FForeColor;
}

TColor TkStyle::BackColor() const
{
    const TColor held = HeldBackColor();
    // The parent resolves its own clDefault in the same way, so the walk climbs to the first
    // concrete colour. A root returns what it holds.
    return held == clDefault && FParent ? FParent->BackColor() : held;
}

TColor TkStyle::ForeColor() const
{
    const TColor held = HeldForeColor();
    return held == clDefault && FParent ? FParent->ForeColor() : held;
}

// Undoes the resolving that WriteColor does for a binding: a held clWindow under a parent that
// shows clWindow comes back as clDefault. A colour set on purpose to the parent's value cannot be
// told apart and also counts as inherited.
TColor TkStyle::StoredBackColor() const
{
    const TColor held = HeldBackColor();
    return FParent && held == FParent->BackColor() ? clDefault : held;
}

TColor TkStyle::StoredForeColor() const
{
    const TColor held = HeldForeColor();
    return FParent && held == FParent->ForeColor() ? clDefault : held;
}

void TkStyle::SetBackColor(TColor value)
{
    WriteColor(value, &TkEditorStyle::BackColor, &TkTextStyle::BackColor, &TkFontRecord::BackColor,
               &TkStyle::FBackColor, &TkStyle::BackColor);
}

void TkStyle::SetForeColor(TColor value)
{
    WriteColor(value, &TkEditorStyle::ForeColor, &TkTextStyle::Color, &TkFontRecord::ForeColor,
               &TkStyle::FForeColor, &TkStyle::ForeColor);
}

// Font -------------------------------------------------------------------------------

std::string TkStyle::FontName() const
{
    const std::string* bound = BoundField(&TkEditorStyle::FontName, &TkTextStyle::FontName, &TkFontRecord::FontName);
    const std::string& held = bound ? *bound : FFontName;
    // The parent test comes first, so a root never consults DefaultFont here.
    if (FParent && (held.empty() || DefaultFont())) return FParent->FontName();
    return held;
}

void TkStyle::SetFontName(const std::string& value)
{
    if (Frozen()) return;
    // Empty, or exactly the parent's name (letter case counts): follow the
    // parent. A binding takes this decision too; its own default-font rule
    // would judge the name it held before this write.
    const bool followParent = value.empty() || (FParent && value == FParent->FontName());
    // Flag and name are stored separately. For an unbound child still on its defaults under a
    // "Courier New" parent, setting "Arial" turns the flag off and then stores the name, so
    // OnChange runs twice; the broadcast still leaves only one pending notice per window.
    SetDefaultFont(followParent);
    if (std::string* bound = BoundField(&TkEditorStyle::FontName, &TkTextStyle::FontName, &TkFontRecord::FontName))
        *bound = followParent && FParent ? FParent->FontName() : value;
    else
        Store(&TkStyle::FFontName, value);
}

// A bound style ignores its own flag and is judged by the name in the record: empty, or equal to
// the default style's name, which need not be the parent's. The default style is built without a
// parent, so its FontName returns without coming back here.
bool TkStyle::DefaultFont() const
{
    if (const std::string* bound =
            BoundField(&TkEditorStyle::FontName, &TkTextStyle::FontName, &TkFontRecord::FontName))
        return bound->empty() || (state.defaultStyle && *bound == state.defaultStyle->FontName());
    return FDefaultFont;
}

void TkStyle::SetDefaultFont(bool value)
{
    // Goes to the style's own field even while a binding is set; DefaultFont reads that field
    // again once the binding is gone.
    if (!Frozen()) Store(&TkStyle::FDefaultFont, value);
}

int32_t TkStyle::FontSize() const
{
    const int32_t* bound = BoundField(&TkEditorStyle::FontSize, &TkTextStyle::Size, &TkFontRecord::Size);
    const int32_t held = bound ? *bound : FFontSize;
    // Size 0 means "as the parent": a child holding 0 under a parent of size 10 answers 10.
    return held == 0 && FParent ? FParent->FontSize() : held;
}

void TkStyle::SetFontSize(int32_t value)
{
    if (Frozen()) return;
    // A record is given the resolved number. Writing 0 under a parent of size 10 puts 10 in the
    // record, and a later change of the parent's size does not reach it.
    if (int32_t* bound = BoundField(&TkEditorStyle::FontSize, &TkTextStyle::Size, &TkFontRecord::Size))
        *bound = value == 0 && FParent ? FParent->FontSize() : value;
    else
        Store(&TkStyle::FFontSize, value);
}

// No value stands for "inherit" here: an empty set means plain text, not the parent's font styles.
TFontStyles TkStyle::FontStyle() const
{
    const TFontStyles* bound = BoundField(&TkEditorStyle::FontStyles, &TkTextStyle::Style, &TkFontRecord::Style);
    return bound ? *bound : FFontStyle;
}

void TkStyle::SetFontStyle(TFontStyles value)
{
    if (Frozen()) return;
    if (TFontStyles* bound = BoundField(&TkEditorStyle::FontStyles, &TkTextStyle::Style, &TkFontRecord::Style))
        *bound = value;
    else
        Store(&TkStyle::FFontStyle, value);
}

// Editor-only values: a text style or font record has none of them, and
// reads as the unbound defaults.

template <class T>
T TkStyle::EditorOnly(T TkEditorStyle::*editor, T TkStyle::*own) const
{
    // Supplies the answer for a style bound only to a text style or font record. The own field is
    // read only when there is no binding at all.
    static const TkEditorStyle unbound;
    if (const T* bound = BoundField<T>(editor, nullptr, nullptr)) return *bound;
    return Bound() ? unbound.*editor : this->*own;
}

// The value goes to the editor style if one is bound, is dropped if only a text style or font
// record is bound, and otherwise lands in the own field. With notify false that field is written
// past Store, so neither a notice nor OnChange follows.
template <class T>
void TkStyle::SetEditorOnly(T TkEditorStyle::*editor, T TkStyle::*own, const T& value, bool notify)
{
    if (Frozen()) return;
    if (T* bound = BoundField<T>(editor, nullptr, nullptr)) *bound = value;
    else if (Bound()) return;
    else if (notify) Store(own, value);
    else this->*own = value;
}

TkCaseStyle TkStyle::CharCase() const { return EditorOnly(&TkEditorStyle::CharCase, &TkStyle::FCharCase); }
void TkStyle::SetCharCase(TkCaseStyle value) { SetEditorOnly(&TkEditorStyle::CharCase, &TkStyle::FCharCase, value); }
bool TkStyle::EOLFilled() const { return EditorOnly(&TkEditorStyle::EOLFilled, &TkStyle::FEOLFilled); }
void TkStyle::SetEOLFilled(bool value) { SetEditorOnly(&TkEditorStyle::EOLFilled, &TkStyle::FEOLFilled, value); }
bool TkStyle::HotSpot() const { return EditorOnly(&TkEditorStyle::HotSpot, &TkStyle::FHotSpot); }
void TkStyle::SetHotSpot(bool value) { SetEditorOnly(&TkEditorStyle::HotSpot, &TkStyle::FHotSpot, value); }
// An editor keeps the opposite: whether the text may change.
bool TkStyle::ReadOnly() const { return !EditorOnly(&TkEditorStyle::Changeable, &TkStyle::FChangeable); }
void TkStyle::SetReadOnly(bool value) { SetEditorOnly(&TkEditorStyle::Changeable, &TkStyle::FChangeable, !value); }
bool TkStyle::Visible() const { return EditorOnly(&TkEditorStyle::Visible, &TkStyle::FVisible); }
void TkStyle::SetVisible(bool value) { SetEditorOnly(&TkEditorStyle::Visible, &TkStyle::FVisible, value); }

// Identity: renaming or renumbering is no change of appearance.

std::string TkStyle::Name() const
{
    // All three kinds of record carry a name, so unlike the style number it can be read and
    // written under any binding.
    const std::string* bound = BoundField(&TkEditorStyle::Name, &TkTextStyle::StyleName, &TkFontRecord::Name);
    return bound ? *bound : FName;
}

void TkStyle::SetName(const std::string& value)
{
    if (Frozen()) return;
    if (std::string* bound = BoundField(&TkEditorStyle::Name, &TkTextStyle::StyleName, &TkFontRecord::Name))
        *bound = value;
    else
        FName = value;
}

int32_t TkStyle::StyleNum() const { return EditorOnly(&TkEditorStyle::StyleNumber, &TkStyle::FStyleNum); }

void TkStyle::SetStyleNum(int32_t value)
{
    SetEditorOnly(&TkEditorStyle::StyleNumber, &TkStyle::FStyleNum, value, false);
}

// Bindings ---------------------------------------------------------------------------

void TkStyle::CheckBindable() const
{
    // Other styles take this one as their fallback parent, and DefaultFont compares names with it.
    // Writes to a bound record send no notice, so a bound default style could change without the
    // windows hearing of it.
    if (this == state.defaultStyle) throw EkStyleError("The default style cannot be bound");
}

// Null ends the binding, and the style reads its own fields again. Nothing is copied in either
// direction, and the getters follow the pointer directly, so the target must live until the
// binding is removed.
void TkStyle::SetEditorStyle(TkEditorStyle* target)
{
    if (target) CheckBindable();
    FEditorStyle = target;
}

void TkStyle::SetTextStyle(TkTextStyle* target)
{
    if (target) CheckBindable();
    // An editor style that is already set stays set and still takes precedence in BoundField.
    FTextStyle = target;
}

void TkStyle::SetFontRecord(TkFontRecord* target)
{
    if (target) CheckBindable();
    FFontRecord = target;
}

// --- Process-wide state ----------------------------------------------------------

TkStyleCategory* DefaultCategory() { return state.defaultCategory; }
TkStyle* DefaultStyle() { return state.defaultStyle; }
bool StyleLock() { return state.locked; }
// Writes refused while the lock is on are not remembered, so unlocking neither applies nor
// announces anything.
void SetStyleLock(bool locked) { state.locked = locked; }
pList* StyleRegistry() { return state.styles; }
pList* CategoryRegistry() { return state.categories; }
pList* StyleWindowRegistry() { return state.windows; }

void RegisterStyleWindow(TWinControl& window)
{
    // A window already listed is not added again; a second entry would make each broadcast go
    // through its queue twice.
    if (!state.windows || state.windows->IndexOf(&window) != -1) return;
    state.windows->Add(&window);
    window.FreeNotification(state.watcher);
}

void UnregisterStyleWindow(TWinControl& window)
{
    // After finalization the list is null and this returns before touching the watcher, which is
    // gone by then, so a window may be destroyed later than the registries.
    if (!state.windows) return;
    window.RemoveFreeNotification(state.watcher);
    state.windows->Remove(&window);
}

TkStyle* FindLiveStyle(LPARAM lParam)
{
    auto* item = reinterpret_cast<TObject*>(lParam);
    // The value from the message is only compared with the registered pointers; it is used as a
    // style only once it has been found among them.
    if (!item || !state.styles || state.styles->IndexOf(item) < 0) return nullptr;
    return static_cast<TkStyle*>(item);
}

void BroadcastStyleChange(TkStyle& style)
{
    if (state.locked || !state.windows) return;
    const LPARAM notice = reinterpret_cast<LPARAM>(&style);
    // The notices of other styles one window had pending, to post again in
    // their order: their lParams as plain values, since they may name styles
    // freed since they were posted. Nothing is allocated until a notice is
    // kept, and one list serves all windows.
    std::vector<LPARAM> keep;
    const int32_t count = state.windows->Count();
    for (int32_t i = 0; i < count; ++i) {
        auto* window = static_cast<TWinControl*>(state.windows->Get(i));
        if (!window) continue;
        const HWND hwnd = window->Handle();
        TMsg pending;
        // Taking out this style's own pending notices as well keeps a burst of changes down to one
        // notice per style. With A and B pending and A changing again, both are removed, B is
        // posted back and then A, leaving B, A.
        while (PeekMessageA(&pending, hwnd, WM_KSTYLECHANGED, WM_KSTYLECHANGED, PM_REMOVE))
            if (pending.lParam != notice) keep.push_back(pending.lParam);
        for (const LPARAM other : keep) PostMessageA(hwnd, WM_KSTYLECHANGED, 0, other);
        keep.clear();
        PostMessageA(hwnd, WM_KSTYLECHANGED, 0, notice);
    }
}

void kStylesInitialization()
{
    state.categoryCounter = 0;
    state.locked = false;
    // The lists come before the default objects, since the constructors register only with a list
    // that exists.
    state.categories = new pList;
    state.styles = new pList;
    state.windows = new pList;
    state.watcher = new TWindowWatcher;
    state.defaultCategory = new TkStyleCategory("General", true);
    state.defaultStyle = new TkStyle("Default", kRootStyleNum);
    // Works because the lock was cleared above: construction is over by now, and a locked style
    // would ignore the call.
    state.defaultStyle->SetFontName("Courier New");
    state.defaultStyle->SetFontSize(10);
}

void kStylesFinalization()
{
    // The windows belong to others, so this list is emptied before it is freed, unlike the style
    // and category lists, which free their entries.
    if (state.windows) state.windows->RemoveAll();
    FreeAndNil(state.windows);
    // The windows still registered stop reporting to the watcher as it goes.
    FreeAndNil(state.watcher);
    // The registries are gone (null) while they free their entries, so each
    // destructor skips the look-up that would find nothing anyway.
    FreeAndNil(state.styles);
    // Freeing the entries also clears the default style and default category pointers, through the
    // destructors.
    FreeAndNil(state.categories);
}
