// Text styles: named bundles of font and colour settings in a tree, where a
// style without a value of its own takes its parent's; style categories; the
// process-wide registries; and the style-changed notice posted to the
// windows that registered for it.
#pragma once

#include <cstdint>
#include <string>

#include "base/Windows.h"
#include "platform/Classes.h"
#include "platform/Graphics.h"

class pList;
class TWinControl;

BP_EXCEPTION_CLASS(EkStyleError, Exception);

BP_ENUM(TkCaseStyle, csMixed, csUpper, csLower)
BP_ENUM(TkStyleType, stFont, stFontStyles, stColors, stScint)
using TkStyleSet = TSet<TkStyleType>;
// Published under its own name rather than "set of TkStyleType".
const TTypeInfo& TypeInfoOf(TkStyleSet);

// Posted (never sent) to registered windows when a style changed: wParam 0,
// lParam the style. Resolve lParam with FindLiveStyle before reading it.
inline constexpr UINT WM_KSTYLECHANGED = WM_USER + 99;

// --- Binding targets -------------------------------------------------------
// A style can front a style record of an editor or a rich-text component, or
// a plain font record; the record then holds the values. None is owned.

// An editor's style item.
struct TkEditorStyle {
    std::string Name;
    std::string FontName;
    int32_t FontSize = 0;
    TFontStyles FontStyles;
    TColor ForeColor = clDefault;
    TColor BackColor = clDefault;
    TkCaseStyle CharCase = csMixed;
    bool EOLFilled = false;
    bool HotSpot = false;
    bool Changeable = true;
    bool Visible = true;
    int32_t StyleNumber = 0;
};

// A rich-text component's text style.
struct TkTextStyle {
    std::string StyleName;
    std::string FontName;
    int32_t Size = 0;
    TFontStyles Style;
    TColor Color = clDefault;
    TColor BackColor = clDefault;
};

// A plain font record.
struct TkFontRecord {
    std::string Name;
    std::string FontName;
    int32_t Size = 0;
    TFontStyles Style;
    TColor ForeColor = clDefault;
    TColor BackColor = clDefault;
};

// --- Categories --------------------------------------------------------------

class TkStyleCategory : public TPersistent {
    BP_CLASS(TkStyleCategory, TPersistent)
public:
    // Takes the next category ID and joins the category registry.
    TkStyleCategory(const std::string& name, bool isGlobal);
    ~TkStyleCategory() override;

    int32_t ID() const { return FID; }
    void SetID(int32_t value) { FID = value; }
    bool IsGlobal() const { return FIsGlobal; }
    void SetIsGlobal(bool value) { FIsGlobal = value; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& value) { FName = value; }
    const std::string& SampleText() const { return FSampleText; }
    void SetSampleText(const std::string& value) { FSampleText = value; }

private:
    int32_t FID;
    bool FIsGlobal;
    std::string FName;
    std::string FSampleText;
};

// --- Styles --------------------------------------------------------------------

// Getters give effective values: a colour of clDefault, a font size of 0 and
// an empty font name (or DefaultFont) mean the parent's. While the style lock
// is set every setter returns at once. Setters of an unbound style notify
// (Changed) when they change a value, except Name and StyleNum; writes into
// a binding do not. Category, SyntaxStyle and OnChange are plain fields.
class TkStyle : public TPersistent {
    BP_CLASS(TkStyle, TPersistent)
public:
    // Style number 32 makes a root: no parent, whatever is passed. Otherwise
    // the parent is the one given, else the default style. The style starts
    // from ResetToDefaults and joins the style registry.
    TkStyle(const std::string& name, int32_t styleNum, TkStyle* parent = nullptr);
    ~TkStyle() override;

    // A child: every inheriting value back to its parent's. A root: window
    // colours, the base form's font name, 10 points.
    void ResetToDefaults();
    // From a TkStyle: its stored colours and effective font, flags, number
    // and name (not category, parent, bindings or handler). Null resets;
    // any other class is ignored.
    void Assign(const TPersistent* source) override;
    // The colour as held, or clDefault when it is the parent's anyway.
    TColor StoredBackColor() const;
    TColor StoredForeColor() const;

    TColor BackColor() const;
    void SetBackColor(TColor value);
    int32_t Category() const { return FCategory; }
    void SetCategory(int32_t value) { FCategory = value; }
    TkCaseStyle CharCase() const;
    void SetCharCase(TkCaseStyle value);
    bool EOLFilled() const;
    void SetEOLFilled(bool value);
    std::string FontName() const;
    void SetFontName(const std::string& value);
    int32_t FontSize() const;
    void SetFontSize(int32_t value);
    TFontStyles FontStyle() const;
    void SetFontStyle(TFontStyles value);
    bool ReadOnly() const;
    void SetReadOnly(bool value);
    // Bound: whether the bound font name is empty or the default style's.
    bool DefaultFont() const;
    void SetDefaultFont(bool value);
    TColor ForeColor() const;
    void SetForeColor(TColor value);
    bool HotSpot() const;
    void SetHotSpot(bool value);
    std::string Name() const;
    void SetName(const std::string& value);
    int32_t StyleNum() const;
    void SetStyleNum(int32_t value);
    bool Visible() const;
    void SetVisible(bool value);
    TkStyleSet SyntaxStyle() const { return FSyntaxStyle; }
    void SetSyntaxStyle(TkStyleSet value) { FSyntaxStyle = value; }
    TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent handler) { FOnChange = handler; }

    TkStyle* Parent() const { return FParent; }

    // Bindings; with several set, the editor style wins, then the text style.
    // Binding sends no notice. The default style cannot be bound
    // (EkStyleError): its default-font rule would compare it with itself.
    TkEditorStyle* EditorStyle() const { return FEditorStyle; }
    void SetEditorStyle(TkEditorStyle* target);
    TkTextStyle* TextStyle() const { return FTextStyle; }
    void SetTextStyle(TkTextStyle* target);
    TkFontRecord* FontRecord() const { return FFontRecord; }
    void SetFontRecord(TkFontRecord* target);

private:
    bool Frozen() const;
    bool Bound() const { return FEditorStyle || FTextStyle || FFontRecord; }
    // The binding's field for a value, or null when unbound or when the bound
    // kind of target has no such field (a null member pointer).
    template <class T>
    T* BoundField(T TkEditorStyle::*editor, T TkTextStyle::*text, T TkFontRecord::*font) const;
    // A value only an editor style holds: the bound editor style's, the
    // unbound default under another binding, else the style's own. The
    // setter notifies like Store unless told not to.
    template <class T>
    T EditorOnly(T TkEditorStyle::*editor, T TkStyle::*own) const;
    template <class T>
    void SetEditorOnly(T TkEditorStyle::*editor, T TkStyle::*own, const T& value, bool notify = true);
    // The colours as held, by the binding or the style itself.
    TColor HeldBackColor() const;
    TColor HeldForeColor() const;
    void WriteColor(TColor value, TColor TkEditorStyle::*editor, TColor TkTextStyle::*text,
                    TColor TkFontRecord::*font, TColor TkStyle::*own, TColor (TkStyle::*parentColor)() const);
    // Stores an unbound value and notifies when it differs.
    template <class T>
    void Store(T TkStyle::*field, const T& value);
    void CheckBindable() const;
    // Broadcast, then OnChange with this style as sender.
    void Changed();

    TColor FBackColor = 0;
    int32_t FCategory = 0;
    TkCaseStyle FCharCase = csMixed;
    bool FDefaultFont = false;
    bool FEOLFilled = false;
    std::string FFontName;
    TkStyle* FParent = nullptr;
    bool FChangeable = true;  // ReadOnly, as an editor style keeps it
    bool FVisible = false;
    int32_t FFontSize = 0;
    TFontStyles FFontStyle;
    TColor FForeColor = 0;
    bool FHotSpot = false;
    std::string FName;
    TNotifyEvent FOnChange;
    int32_t FStyleNum = 0;
    TkStyleSet FSyntaxStyle;
    TkEditorStyle* FEditorStyle = nullptr;
    TkTextStyle* FTextStyle = nullptr;
    TkFontRecord* FFontRecord = nullptr;
    // Set while the constructor resets the style: a style made under the
    // style lock still starts from its defaults.
    bool FConstructing = false;
};

// --- Process-wide state ----------------------------------------------------------

TkStyleCategory* DefaultCategory();
TkStyle* DefaultStyle();
bool StyleLock();
void SetStyleLock(bool locked);

// The registries, between the unit's initialisation and finalisation (null
// outside). Styles and categories are owned by theirs; windows are not.
// Joining is O(1); leaving walks from the head to the entry, so freeing in
// creation order is O(1) each and newest first O(n) each.
pList* StyleRegistry();
pList* CategoryRegistry();
pList* StyleWindowRegistry();

// A window joins once (a second registration changes nothing) and leaves
// by itself when it is destroyed (TComponent::FreeNotification).
void RegisterStyleWindow(TWinControl& window);
void UnregisterStyleWindow(TWinControl& window);

// The style an lParam names, when that style is still alive; null for one
// freed since its notice was posted.
TkStyle* FindLiveStyle(LPARAM lParam);

// Leaves every registered window exactly one pending notice for the style,
// behind its notices for other styles, which keep their order (also those of
// styles freed meanwhile: they are carried, never read). Makes the window of
// a registered control that has none. Nothing while the style lock is set.
void BroadcastStyleChange(TkStyle& style);

void kStylesInitialization();
void kStylesFinalization();
