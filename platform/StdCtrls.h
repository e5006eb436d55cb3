// Standard controls: labels, buttons, check boxes, single-line edits and
// multi-line memos.
#pragma once

#include "platform/Controls.h"

class TCustomLabel : public TControl {
    BP_CLASS(TCustomLabel, TControl)
public:
    explicit TCustomLabel(TComponent* owner);
    bool Transparent() const override { return transparent_; }
    void SetTransparent(bool value);
    // An auto-sized label is as large as its text in its font.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value);
    void Loaded() override;

protected:
    TPeerKind PeerKind() const override { return TPeerKind::Label; }
    void TextChanged() override { AdjustBounds(); }
    void FontChanged() override;

private:
    void AdjustBounds();
    bool transparent_ = false;
    bool autoSize_ = true;
};

class TLabel : public TCustomLabel {
    BP_CLASS(TLabel, TCustomLabel)
public:
    using TCustomLabel::TCustomLabel;
};

class TButtonControl : public TWinControl {
    BP_CLASS(TButtonControl, TWinControl)
public:
    using TWinControl::TWinControl;
};

class TButton : public TButtonControl {
    BP_CLASS(TButton, TButtonControl)
public:
    explicit TButton(TComponent* owner);
    // A click sets the form's ModalResult to this, when it is not mrNone.
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult value) { modalResult_ = value; }
    void Click() override;

protected:
    TPeerKind PeerKind() const override { return TPeerKind::Button; }
    void WndProc(TMessage& message) override;

private:
    TModalResult modalResult_ = mrNone;
};

// A check box: a click turns it on or off, then OnClick runs.
class TCheckBox : public TButtonControl {
    BP_CLASS(TCheckBox, TButtonControl)
public:
    explicit TCheckBox(TComponent* owner);
    bool Checked() const { return checked_; }
    void SetChecked(bool value);

protected:
    TPeerKind PeerKind() const override { return TPeerKind::CheckBox; }
    void CreatePeer() override;
    void WndProc(TMessage& message) override;

private:
    bool checked_ = false;
};

// What every single-line text entry shares: the native edit, and taking
// over what the user typed.
class TEditControl : public TWinControl {
    BP_CLASS(TEditControl, TWinControl)
public:
    explicit TEditControl(TComponent* owner);
    TNotifyEvent OnChange;
    // The user may select and copy the text, not change it.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);

protected:
    TPeerKind PeerKind() const override { return TPeerKind::Edit; }
    void CreatePeer() override;
    void WndProc(TMessage& message) override;

private:
    bool readOnly_ = false;
};

// The class library's own edits.
class TCustomEdit : public TEditControl {
    BP_CLASS(TCustomEdit, TEditControl)
public:
    using TEditControl::TEditControl;
};

class TEdit : public TCustomEdit {
    BP_CLASS(TEdit, TCustomEdit)
public:
    using TCustomEdit::TCustomEdit;
};

// Multi-line text, scrolled when it does not fit.
class TCustomMemo : public TCustomEdit {
    BP_CLASS(TCustomMemo, TCustomEdit)
public:
    explicit TCustomMemo(TComponent* owner);
    // Long lines break at the memo's edge; without, the memo scrolls sideways.
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);

protected:
    TPeerKind PeerKind() const override { return TPeerKind::Memo; }
    void CreatePeer() override;

private:
    bool wordWrap_ = true;
};

class TMemo : public TCustomMemo {
    BP_CLASS(TMemo, TCustomMemo)
public:
    using TCustomMemo::TCustomMemo;
};

// Raised by a data-aware edit whose text does not fit its edit mask.
BP_EXCEPTION_CLASS(EDBEditError, Exception);

// A control whose items are a string list: list boxes, and the kind the
// translation of forms walks as "item lists".
class TCustomListBox : public TWinControl {
    BP_CLASS(TCustomListBox, TWinControl)
public:
    explicit TCustomListBox(TComponent* owner);
    TStrings* Items() const { return items_.get(); }

protected:
    TPeerKind PeerKind() const override { return TPeerKind::ListBox; }
    void CreatePeer() override;
    void ItemsChanged();

private:
    std::unique_ptr<TStringList> items_;
};

class TListBox : public TCustomListBox {
    BP_CLASS(TListBox, TCustomListBox)
public:
    using TCustomListBox::TCustomListBox;
};

class TComboBox : public TCustomListBox {
    BP_CLASS(TComboBox, TCustomListBox)
public:
    explicit TComboBox(TComponent* owner);

protected:
    TPeerKind PeerKind() const override { return TPeerKind::ComboBox; }
};

// Registers the classes of this unit for the form reader.
void StdCtrlsInitialization();
void StdCtrlsFinalization();
