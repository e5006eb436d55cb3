// Controls: geometry with anchors, text, font and colour, and a native peer
// made by the widget set. Windowed controls own a window handle and receive
// window messages.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/WidgetSet.h"
#include "base/Windows.h"
#include "platform/Classes.h"
#include "platform/Graphics.h"

// An operation the control's state does not allow.
BP_EXCEPTION_CLASS(EInvalidOperation, Exception);

BP_ENUM(TAnchorKind, akLeft, akTop, akRight, akBottom)

// How a modal form was closed: mrNone while it is open.
using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
using TAnchors = TSet<TAnchorKind>;

class TWinControl;

// Watches the messages a window handled, as a window subclass does: the
// skin of a form follows its window this way.
class TMessageHook {
public:
    virtual void MessageHandled(TWinControl& window, const TMessage& message) = 0;

protected:
    ~TMessageHook() = default;
};

class TControl : public TComponent {
    BP_CLASS(TControl, TComponent)
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
    void SetTop(int value) { SetBounds(left_, value, width_, height_); }
    void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
    void SetHeight(int value) { SetBounds(left_, top_, width_, value); }
    // An explicit placement: it also becomes the base that anchors keep.
    // Positions are kept within +-kMaxCoordinate, sizes within 0 and
    // kMaxCoordinate.
    virtual void SetBounds(int left, int top, int width, int height);
    virtual int ClientWidth() const { return width_; }
    virtual int ClientHeight() const { return height_; }

    // Which edges keep their distance to the parent's when it is resized.
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);

    // The control's text: Caption of labels, buttons and forms, Text of edits.
    virtual std::string GetText() const { return text_; }
    void SetText(const std::string& text);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    TFont* Font() const { return font_.get(); }
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // A control with ParentFont takes its parent's font and follows it.
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool value);

    TWinControl* Parent() const { return parent_; }
    // A control cannot be placed inside itself, nor inside a control placed
    // inside it: that raises EInvalidOperation and changes nothing.
    virtual void SetParent(TWinControl* parent);
    void SetParentComponent(TComponent* parent) override;

    TNotifyEvent OnClick() const { return onClick_; }
    void SetOnClick(TNotifyEvent handler) { onClick_ = handler; }
    virtual void Click();

    // Scales position, size and font by multiplier/divisor.
    virtual void ChangeScale(int multiplier, int divisor);

    TPeer* Peer() const { return peer_.get(); }
    // Keeps the anchored edges' distances after the parent's client area
    // changed size.
    void AnchorToParent();
    void Loaded() override;

protected:
    virtual TPeerKind PeerKind() const = 0;
    // Makes the peer inside the parent's and pushes the whole state to it.
    virtual void CreatePeer();
    virtual void DestroyPeer();
    virtual void UpdatePeerBounds();
    virtual void UpdatePeerText();
    void UpdatePeerAll();
    virtual bool Transparent() const { return false; }
    virtual void TextChanged() {}
    virtual void FontChanged();
    // Geometry changed without becoming the new anchor base; clamped as
    // SetBounds says.
    void MoveTo(int64_t left, int64_t top, int64_t width, int64_t height);
    virtual void BoundsChanged(bool sizeChanged) {}
    // The size ScaleBy scales; forms scale their client area.
    virtual void ScaleOwnSize(int multiplier, int divisor);
    void TakeParentFont();

    std::unique_ptr<TPeer> peer_;

private:
    friend class TWinControl;
    void RememberAnchorBase();

    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAnchors anchors_{akLeft, akTop};
    // Where the control was placed and how large the parent's client area
    // was then; anchoring always starts from here, so it never drifts.
    struct {
        int left = 0, top = 0, width = 0, height = 0, parentWidth = 0, parentHeight = 0;
        bool valid = false;
    } anchorBase_;
    std::string text_;
    std::string hint_;
    bool visible_ = true;
    std::unique_ptr<TFont> font_;
    TColor color_ = clBtnFace;
    bool parentFont_ = true;
    bool takingParentFont_ = false;
    TWinControl* parent_ = nullptr;
    TNotifyEvent onClick_;
    int designWidth_ = 0, designHeight_ = 0;

    static void ReadDesignSize(TObject& self, TReader& reader);
};

class TWinControl : public TControl, public TMessageTarget {
    BP_CLASS(TWinControl, TControl)
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    // The native window, made on first use together with the parent's.
    HWND Handle();
    bool HandleAllocated() const { return handle_ != 0; }
    void HandleNeeded() { Handle(); }
    // Gives the control the keyboard focus within its window.
    void SetFocus();

    int ControlCount() const { return int(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(size_t(index)); }

    // Position among the parent's windowed children when tabbing.
    int TabOrder() const;
    void SetTabOrder(int order);

    // Scales the control's size, font and everything on it by
    // multiplier/divisor; the control keeps its position.
    void ScaleBy(int multiplier, int divisor);
    void ChangeScale(int multiplier, int divisor) override;

    void HandleMessage(TMessage& message) final;
    void AddMessageHook(TMessageHook* hook) { hooks_.push_back(hook); }
    void RemoveMessageHook(TMessageHook* hook) { std::erase(hooks_, hook); }

protected:
    virtual void WndProc(TMessage& message);
    TPeerKind PeerKind() const override = 0;
    void CreatePeer() override;
    void DestroyPeer() override;
    void FontChanged() override;
    void BoundsChanged(bool sizeChanged) override;
    // The client area changed size: anchored children follow.
    void ClientResized();
    void UpdateTabOrder();

private:
    friend class TControl;
    void InsertControl(TControl* control);
    // The control's peer goes with it unless it moves to another parent.
    void RemoveControl(TControl* control, bool keepPeer = false);

    HWND handle_ = 0;
    bool scaling_ = false;  // children are placed explicitly, not anchored
    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tabList_;
    std::vector<TMessageHook*> hooks_;
};
