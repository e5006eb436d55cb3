// Standard controls: labels, buttons and single-line edits.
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

protected:
    TPeerKind PeerKind() const override { return TPeerKind::Button; }
    void WndProc(TMessage& message) override;
};

// What every single-line text entry shares: the native edit, and taking
// over what the user typed.
class TEditControl : public TWinControl {
    BP_CLASS(TEditControl, TWinControl)
public:
    explicit TEditControl(TComponent* owner);
    TNotifyEvent OnChange;

protected:
    TPeerKind PeerKind() const override { return TPeerKind::Edit; }
    void WndProc(TMessage& message) override;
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
