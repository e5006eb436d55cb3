/*
 * Implements the standard controls as thin layers between their own state and the native peer.
 * Each StaticClass builds its class description once, on the first call, with the properties and
 * events it publishes, if any. Labels measure their text to size themselves, buttons and edits
 * turn WM_COMMAND notifications into Click and OnChange, and list controls copy their string list
 * to the peer. The initialisation function registers the concrete classes, and the finalisation
 * function takes them out in reverse order.
 */
#include "platform/StdCtrls.h"

#include "platform/rtl/ClassDecl.h"

// --- Labels --------------------------------------------------------------------

const TClassInfo& TCustomLabel::StaticClass()
{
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

// AdjustBounds gives up while csLoading is set, so it can measure here only once the inherited
// Loaded has cleared that state; the order of the two calls matters.
void TCustomLabel::Loaded()
{
    TControl::Loaded();
    AdjustBounds();
}

void TCustomLabel::FontChanged()
{
    TControl::FontChanged();
    AdjustBounds();
}

// Changes of text, font or AutoSize and the end of loading all lead here. When measuring is not
// wanted or not possible, the present bounds stay, such as the constructor's 65 by 17.
void TCustomLabel::AdjustBounds()
{
    if (!autoSize_ || !WidgetSet() || ComponentState().Contains(csLoading)) return;
    const TTextExtent extent =
        WidgetSet()->MeasureText(PeerFont(*Font()), GetText());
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
        .Event<&TButton::OnClick, &TButton::SetOnClick>("OnClick");
    return info;
}

TButton::TButton(TComponent* owner) : TButtonControl(owner)
{
    SetBounds(0, 0, 75, 25);
}

// The notification code is in the high word of WParam. A WM_COMMAND with another code goes on to
// the inherited handler, while a click ends here.
void TButton::WndProc(TMessage& message)
{
    if (message.Msg == WM_COMMAND && HIWORD(LPARAM(message.WParam)) == BN_CLICKED) Click();
    else TButtonControl::WndProc(message);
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
        .Str<&TEdit::GetText, &TEdit::SetText>("Text");
    return info;
}

TEditControl::TEditControl(TComponent* owner) : TWinControl(owner)
{
    SetBounds(0, 0, 121, 21);
    SetColor(clWindow);
}

void TEditControl::WndProc(TMessage& message)
{
    if (message.Msg == WM_COMMAND && HIWORD(LPARAM(message.WParam)) == EN_CHANGE) {
        // The peer holds what was typed; the control takes it over.
        if (Peer()) SetText(Peer()->Text());
        // Runs after the text was taken over, so a handler that reads the control's text sees what
        // was typed.
        if (OnChange) OnChange(this);
    } else {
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
    // The list reports its changes through this; the cast holds because the object handed along is
    // this control.
    items_->OnChange = {this, [](TObject& self, TObject*) { static_cast<TCustomListBox&>(self).ItemsChanged(); }};
}

void TCustomListBox::CreatePeer()
{
    TWinControl::CreatePeer();
    // Items added before the peer existed were not sent, since ItemsChanged returns early without
    // one; they go over now.
    ItemsChanged();
}

// Sends the whole list each time: with a peer present, a change to one of 100 items passes on all
// 100.
void TCustomListBox::ItemsChanged()
{
    if (!Peer()) return;
    std::vector<std::pair<int, std::string>> items;
    for (int i = 0; i < items_->Count(); ++i) items.emplace_back(0, items_->Get(i));
    Peer()->SetItems(items);
}

TComboBox::TComboBox(TComponent* owner) : TCustomListBox(owner)
{
    // Replaces the 121 by 97 set by the list box constructor, which has already run.
    SetBounds(0, 0, 145, 21);
}

void StdCtrlsInitialization()
{
    RegisterClass(&TLabel::StaticClass());
    RegisterClass(&TButton::StaticClass());
    RegisterClass(&TEdit::StaticClass());
    RegisterClass(&TListBox::StaticClass());
    RegisterClass(&TComboBox::StaticClass());
}

void StdCtrlsFinalization()
{
    UnRegisterClass(&TComboBox::StaticClass());
    UnRegisterClass(&TListBox::StaticClass());
    UnRegisterClass(&TEdit::StaticClass());
    UnRegisterClass(&TButton::StaticClass());
    UnRegisterClass(&TLabel::StaticClass());
}
