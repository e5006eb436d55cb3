/*
 * Implements the standard controls: labels, buttons, check boxes, edits, memos and lists. A
 * control keeps its state in its own fields and passes changes to its peer when there is one;
 * CreatePeer sends the stored state again, so properties set before the peer exists are not lost.
 * In the other direction, user actions arrive in WndProc as WM_COMMAND notifications, which update
 * the fields before handlers run. Labels have no such exchange here and only fit their bounds to
 * their text.
 */
#include "platform/StdCtrls.h"

#include "base/ClassDecl.h"
#include "platform/Forms.h"

// --- Labels --------------------------------------------------------------------

const TClassInfo& TCustomLabel::StaticClass()
{
    // The custom base classes publish no properties here; their descendants choose which ones to
    // publish. The static is built on first use, so class tables do not depend on the order in
    // which source files are initialised.
    static const TClassInfo info = TClassDecl<TCustomLabel>("TCustomLabel");
    return info;
}

const TClassInfo& TLabel::StaticClass()
{
    static const TClassInfo info = TClassDecl<TLabel>("TLabel")
        .Str<&TLabel::GetText, &TLabel::SetText>("Caption")
        .Ord<&TLabel::Transparent, &TLabel::SetTransparent>("Transparent")
        .Ord<&TLabel::AutoSize, &TLabel::SetAutoSize>("AutoSize");
    return info;
}

TCustomLabel::TCustomLabel(TComponent* owner) : TControl(owner)
{
    SetBounds(0, 0, 65, 17);
}

void TCustomLabel::SetTransparent(bool value)
{
    transparent_ = value;
    SetColor(Color());
}

void TCustomLabel::SetAutoSize(bool value)
{
    autoSize_ = value;
    AdjustBounds();
}

void TCustomLabel::Loaded()
{
    TControl::Loaded();
    // Must follow the inherited Loaded, as AdjustBounds does nothing while csLoading is set.
    AdjustBounds();
}

void TCustomLabel::FontChanged()
{
    TControl::FontChanged();
    AdjustBounds();
}

void TCustomLabel::AdjustBounds()
{
    // While a form is being read, text and font may still be incomplete, so measuring waits for
    // Loaded. Without a widget set there is nothing to measure with, and the bounds stay as they
    // are.
    if (!autoSize_ || !WidgetSet() || ComponentState().Contains(csLoading)) return;
    const TTextExtent extent =
        WidgetSet()->MeasureText(PeerFont(*Font()), GetText());
    // Left and Top are kept, so the label grows or shrinks at its right and bottom edges.
    SetBounds(Left(), Top(), extent.Width, extent.Height);
}

// --- Buttons -------------------------------------------------------------------

const TClassInfo& TButtonControl::StaticClass()
{
    static const TClassInfo info = TClassDecl<TButtonControl>("TButtonControl");
    return info;
}

const TClassInfo& TButton::StaticClass()
{
    static const TClassInfo info = TClassDecl<TButton>("TButton")
        .Str<&TButton::GetText, &TButton::SetText>("Caption")
        .Ord<&TButton::ModalResult, &TButton::SetModalResult>("ModalResult")
        .Event<&TButton::OnClick, &TButton::SetOnClick>("OnClick");
    return info;
}

void TButton::Click()
{
    // The form gets the result before the inherited Click, so code run from there finds it already
    // set. A button with no parent form skips this step.
    if (modalResult_ != mrNone)
        if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
    TButtonControl::Click();
}

TButton::TButton(TComponent* owner) : TButtonControl(owner)
{
    SetBounds(0, 0, 75, 25);
}

void TButton::WndProc(TMessage& message)
{
    // The notification code is the high word of WParam. BN_CLICKED is 0, so a WParam of 0x0000002A
    // is a click, whatever the low word says.
    if (message.Msg == WM_COMMAND && HIWORD(LPARAM(message.WParam)) == BN_CLICKED) Click();
    else TButtonControl::WndProc(message);
}

// --- Check boxes ---------------------------------------------------------------

const TClassInfo& TCheckBox::StaticClass()
{
    static const TClassInfo info = TClassDecl<TCheckBox>("TCheckBox")
        .Str<&TCheckBox::GetText, &TCheckBox::SetText>("Caption")
        .Ord<&TCheckBox::Checked, &TCheckBox::SetChecked>("Checked")
        .Event<&TCheckBox::OnClick, &TCheckBox::SetOnClick>("OnClick");
    return info;
}

TCheckBox::TCheckBox(TComponent* owner) : TButtonControl(owner)
{
    SetBounds(0, 0, 97, 17);
}

void TCheckBox::SetChecked(bool value)
{
    // Stored even without a peer; CreatePeer hands it over later.
    checked_ = value;
    if (Peer()) Peer()->SetChecked(value);
}

void TCheckBox::CreatePeer()
{
    TButtonControl::CreatePeer();
    if (Peer()) Peer()->SetChecked(checked_);
}

void TCheckBox::WndProc(TMessage& message)
{
    if (message.Msg == WM_COMMAND && HIWORD(LPARAM(message.WParam)) == BN_CLICKED) {
        // The peer has already turned itself on or off.
        checked_ = Peer() ? Peer()->Checked() : !checked_;
        // Comes after checked_ is updated, so whatever Click runs reads the new state. Without a
        // peer the state is simply flipped.
        Click();
    } else {
        TButtonControl::WndProc(message);
    }
}

// --- Edits ---------------------------------------------------------------------

const TClassInfo& TEditControl::StaticClass()
{
    static const TClassInfo info = TClassDecl<TEditControl>("TEditControl");
    return info;
}

const TClassInfo& TCustomEdit::StaticClass()
{
    static const TClassInfo info = TClassDecl<TCustomEdit>("TCustomEdit");
    return info;
}

const TClassInfo& TEdit::StaticClass()
{
    static const TClassInfo info = TClassDecl<TEdit>("TEdit")
        .Str<&TEdit::GetText, &TEdit::SetText>("Text")
        .Ord<&TEdit::ReadOnly, &TEdit::SetReadOnly>("ReadOnly");
    return info;
}

const TClassInfo& TCustomMemo::StaticClass()
{
    static const TClassInfo info = TClassDecl<TCustomMemo>("TCustomMemo");
    return info;
}

const TClassInfo& TMemo::StaticClass()
{
    static const TClassInfo info = TClassDecl<TMemo>("TMemo")
        .Str<&TMemo::GetText, &TMemo::SetText>("Text")
        .Ord<&TMemo::ReadOnly, &TMemo::SetReadOnly>("ReadOnly")
        .Ord<&TMemo::WordWrap, &TMemo::SetWordWrap>("WordWrap");
    return info;
}

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner)
{
    // Runs after the base constructors, so this size replaces any they set.
    SetBounds(0, 0, 185, 89);
}

void TCustomMemo::SetWordWrap(bool value)
{
    wordWrap_ = value;
    if (Peer()) Peer()->SetWordWrap(value);
}

void TCustomMemo::CreatePeer()
{
    TCustomEdit::CreatePeer();
    // The inherited call makes the peer, so the stored wrapping can only be passed on after it.
    // The check covers the case where no peer was made.
    if (Peer()) Peer()->SetWordWrap(wordWrap_);
}

TEditControl::TEditControl(TComponent* owner) : TWinControl(owner)
{
    SetBounds(0, 0, 121, 21);
    SetColor(clWindow);
}

void TEditControl::SetReadOnly(bool value)
{
    readOnly_ = value;
    if (Peer()) Peer()->SetReadOnly(value);
}

void TEditControl::CreatePeer()
{
    TWinControl::CreatePeer();
    // As with the memo's wrapping: a value set before the peer existed reaches it here.
    if (Peer()) Peer()->SetReadOnly(readOnly_);
}

void TEditControl::WndProc(TMessage& message)
{
    if (message.Msg == WM_COMMAND && HIWORD(LPARAM(message.WParam)) == EN_CHANGE) {
        // The peer holds what was typed; the control takes it over.
        if (Peer()) SetText(Peer()->Text());
        // The handler runs after the text is taken over, so it reads what the user has just typed.
        if (OnChange) OnChange(this);
    } else {
        // Any other message, including other WM_COMMAND notifications, goes to the base class.
        TWinControl::WndProc(message);
    }
}

// --- Lists ---------------------------------------------------------------------

const TClassInfo& TCustomListBox::StaticClass()
{
    static const TClassInfo info = TClassDecl<TCustomListBox>("TCustomListBox");
    return info;
}

const TClassInfo& TListBox::StaticClass()
{
    static const TClassInfo info = TClassDecl<TListBox>("TListBox").Obj<&TListBox::Items>("Items");
    return info;
}

const TClassInfo& TComboBox::StaticClass()
{
    static const TClassInfo info = TClassDecl<TComboBox>("TComboBox")
        .Obj<&TComboBox::Items>("Items")
        .Str<&TComboBox::GetText, &TComboBox::SetText>("Text");
    return info;
}

TCustomListBox::TCustomListBox(TComponent* owner) : TWinControl(owner), items_(std::make_unique<TStringList>())
{
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
    // Ties the string list to the control, so that edits made directly on Items reach the peer.
    // The list gets the control as self, which makes the cast valid, and the control owns the
    // list.
    items_->OnChange = {this, [](TObject& self, TObject*) { static_cast<TCustomListBox&>(self).ItemsChanged(); }};
}

void TCustomListBox::CreatePeer()
{
    TWinControl::CreatePeer();
    // Strings added before the peer existed were dropped by the early return in ItemsChanged, so
    // the whole list is sent now.
    ItemsChanged();
}

void TCustomListBox::ItemsChanged()
{
    // Without a peer nothing is lost: items_ holds the strings until CreatePeer calls this again.
    if (!Peer()) return;
    std::vector<std::pair<int, std::string>> items;
    // The full list is rebuilt for each notification instead of sending the difference, so a long
    // list filled with one notification per string costs quadratic work.
    for (int i = 0; i < items_->Count(); ++i) items.emplace_back(0, items_->Get(i));
    Peer()->SetItems(items);
}

TComboBox::TComboBox(TComponent* owner) : TCustomListBox(owner)
{
    // The list box constructor has already set 121 by 97; this replaces it with the height of a
    // single line and keeps the window colour.
    SetBounds(0, 0, 145, 21);
}

void StdCtrlsInitialization()
{
    // Only the classes meant for direct use are registered; the custom and control base classes
    // are left out. A new control here needs a line in both functions.
    RegisterClass(&TLabel::StaticClass());
    RegisterClass(&TButton::StaticClass());
    RegisterClass(&TCheckBox::StaticClass());
    RegisterClass(&TEdit::StaticClass());
    RegisterClass(&TMemo::StaticClass());
    RegisterClass(&TListBox::StaticClass());
    RegisterClass(&TComboBox::StaticClass());
}

void StdCtrlsFinalization()
{
    // Undoes the registrations in reverse order.
    UnRegisterClass(&TComboBox::StaticClass());
    UnRegisterClass(&TListBox::StaticClass());
    UnRegisterClass(&TMemo::StaticClass());
    UnRegisterClass(&TEdit::StaticClass());
    UnRegisterClass(&TCheckBox::StaticClass());
    UnRegisterClass(&TButton::StaticClass());
    UnRegisterClass(&TLabel::StaticClass());
}
