#include "platform/Controls.h"

#include <algorithm>

#include "base/ClassDecl.h"

// --- TControl ------------------------------------------------------------------

const TClassInfo& TControl::StaticClass()
{
    static const TClassInfo info = TClassDecl<TControl>("TControl")
        .Ord<&TControl::Left, &TControl::SetLeft>("Left", CoordinateTypeInfo())
        .Ord<&TControl::Top, &TControl::SetTop>("Top", CoordinateTypeInfo())
        .Ord<&TControl::Width, &TControl::SetWidth>("Width", CoordinateTypeInfo())
        .Ord<&TControl::Height, &TControl::SetHeight>("Height", CoordinateTypeInfo())
        .Ord<&TControl::Anchors, &TControl::SetAnchors>("Anchors")
        .Str<&TControl::Hint, &TControl::SetHint>("Hint")
        .Ord<&TControl::Visible, &TControl::SetVisible>("Visible")
        .Obj<&TControl::Font>("Font")
        .Ord<&TControl::ParentFont, &TControl::SetParentFont>("ParentFont")
        .Ord<&TControl::Color, &TControl::SetColor>("Color", ColorTypeInfo())
        .Defined("DesignSize", &TControl::ReadDesignSize);
    return info;
}

TControl::TControl(TComponent* owner) : TComponent(owner), font_(std::make_unique<TFont>())
{
    font_->OnChange = [this] { FontChanged(); };
}

TControl::~TControl()
{
    Destroying();
    // Detached first, so that no font change can call back into a control that is being taken
    // apart.
    font_->OnChange = nullptr;
    if (parent_) parent_->RemoveControl(this);
    peer_.reset();
}

void TControl::ReadDesignSize(TObject& self, TReader& reader)
{
    auto& control = static_cast<TControl&>(self);
    reader.ReadListBegin();
    control.designWidth_ = reader.ReadInteger(-kMaxCoordinate, kMaxCoordinate);
    control.designHeight_ = reader.ReadInteger(-kMaxCoordinate, kMaxCoordinate);
    reader.ReadListEnd();
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    MoveTo(left, top, width, height);
    // Only a deliberate placement renews the base. AnchorToParent calls MoveTo directly, so a
    // series of parent resizes is measured from one base and rounding does not add up.
    RememberAnchorBase();
}

void TControl::MoveTo(int64_t left64, int64_t top64, int64_t width64, int64_t height64)
{
    // The arguments are 64-bit so that sums made by anchoring cannot overflow before they are
    // clamped here.
    const int left = ClampCoordinate(left64), top = ClampCoordinate(top64);
    const int width = ClampSize(width64), height = ClampSize(height64);
    // Unchanged bounds end here, without a peer update or a pass over the children.
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    const bool sizeChanged = width != width_ || height != height_;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    UpdatePeerBounds();
    BoundsChanged(sizeChanged);
}

void TControl::RememberAnchorBase()
{
    if (!parent_) {
        // Without a parent there is nothing to measure from; AnchorToParent does nothing while the
        // base is invalid.
        anchorBase_.valid = false;
        return;
    }
    int parentWidth = parent_->ClientWidth(), parentHeight = parent_->ClientHeight();
    // While the parent is still being read, its stored design size is the
    // area the children were laid out in.
    if (parent_->ComponentState().Contains(csLoading) && parent_->designWidth_ > 0) {
        parentWidth = parent_->designWidth_;
        parentHeight = parent_->designHeight_;
    }
    anchorBase_ = {left_, top_, width_, height_, parentWidth, parentHeight, true};
}

void TControl::AnchorToParent()
{
    if (!parent_ || !anchorBase_.valid) return;
    // Works on one axis. If the parent grows by 40 and the control has position 10 and size 50,
    // both anchors give size 90, the far one alone position 50, none position 30, and the near one
    // alone changes nothing.
    auto follow = [](bool nearSide, bool farSide, int64_t pos, int64_t size, int64_t delta, int64_t& newPos,
                     int64_t& newSize) {
        newPos = pos;
        newSize = size;
        if (nearSide && farSide) newSize = size + delta;
        else if (farSide) newPos = pos + delta;
        else if (!nearSide) newPos = pos + delta / 2;
    };
    const auto& b = anchorBase_;
    int64_t left, width, top, height;
    follow(anchors_.Contains(akLeft), anchors_.Contains(akRight), b.left, b.width,
           int64_t(parent_->ClientWidth()) - b.parentWidth, left, width);
    follow(anchors_.Contains(akTop), anchors_.Contains(akBottom), b.top, b.height,
           int64_t(parent_->ClientHeight()) - b.parentHeight, top, height);
    MoveTo(left, top, width, height);
}

void TControl::SetAnchors(TAnchors anchors)
{
    anchors_ = anchors;
    // Starts again from the present bounds and parent size, so the new anchors affect later
    // resizes only.
    RememberAnchorBase();
}

void TControl::SetText(const std::string& text)
{
    // TextChanged is reached only when the text really differs.
    if (text == text_) return;
    text_ = text;
    UpdatePeerText();
    TextChanged();
}

void TControl::SetHint(const std::string& hint)
{
    hint_ = hint;
    if (peer_) peer_->SetHint(hint_);
}

void TControl::SetVisible(bool visible)
{
    visible_ = visible;
    if (peer_) peer_->SetVisible(visible_);
}

void TControl::SetColor(TColor color)
{
    color_ = color;
    if (peer_) peer_->SetColor(color_, Transparent());
}

void TControl::SetParentFont(bool value)
{
    parentFont_ = value;
    if (parentFont_) TakeParentFont();
}

void TControl::TakeParentFont()
{
    if (!parentFont_ || !parent_) return;
    // Tells FontChanged that this change comes from the parent. Without the flag, the copy would
    // clear parentFont_ and the control would stop following after the first one.
    takingParentFont_ = true;
    font_->Assign(parent_->Font());
    takingParentFont_ = false;
}

void TControl::FontChanged()
{
    // A font set on the control itself ends following the parent's.
    if (!takingParentFont_) parentFont_ = false;
    if (peer_) peer_->SetFont(PeerFont(*font_));
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == parent_) return;
    // The walk starts at the new parent itself, so both the control and its descendants are
    // refused, before any link has changed.
    for (const TControl* above = parent; above; above = above->parent_)
        if (above == this) throw EInvalidOperation("A control cannot be placed inside itself");
    // A native window that exists moves into the new parent's as it is,
    // when that one has a native window too (a form without a parent is a
    // window of its own); otherwise it is made anew when the parent's is.
    const bool movePeer =
        peer_ && WidgetSet() && (parent ? parent->Peer() != nullptr : PeerKind() == TPeerKind::Form);
    // A peer that is not going to be moved is destroyed in this call, while the old parent is
    // still linked.
    if (parent_) parent_->RemoveControl(this, movePeer);
    if (parent) parent->InsertControl(this);
    // Font and anchor base both depend on parent_, so they are taken after the new link is made.
    TakeParentFont();
    RememberAnchorBase();
    if (movePeer) {
        WidgetSet()->MovePeer(*peer_, parent ? parent->Peer() : nullptr);
        UpdatePeerBounds();
        if (parent) parent->UpdateTabOrder();
    } else if (parent && parent->HandleAllocated()) {
        CreatePeer();
    }
}

void TControl::SetParentComponent(TComponent* parent)
{
    // A parent that is not a windowed control is ignored, and the control stays where it was.
    if (auto* control = As<TWinControl>(parent)) SetParent(control);
}

void TControl::Click()
{
    if (onClick_) onClick_(this);
}

void TControl::ChangeScale(int multiplier, int divisor)
{
    // Scales the edges and takes the size as their difference, so that neighbours still touch. A
    // control from 0 to 5 and one starting at 5 both scale the shared edge 5 to the same value,
    // whatever the rounding.
    const int64_t left = ScaleValue(left_, multiplier, divisor);
    const int64_t top = ScaleValue(top_, multiplier, divisor);
    const int64_t width = ScaleValue(int64_t(left_) + width_, multiplier, divisor) - left;
    const int64_t height = ScaleValue(int64_t(top_) + height_, multiplier, divisor) - top;
    // A font that follows the parent's arrives already scaled; setting its height here would scale
    // it twice and end the following.
    if (!parentFont_) font_->SetHeight(ClampCoordinate(ScaleValue(font_->Height(), multiplier, divisor)));
    SetBounds(ClampCoordinate(left), ClampCoordinate(top), ClampSize(width), ClampSize(height));
}

void TControl::ScaleOwnSize(int multiplier, int divisor)
{
    SetBounds(left_, top_, ClampSize(ScaleValue(width_, multiplier, divisor)),
              ClampSize(ScaleValue(height_, multiplier, divisor)));
}

void TControl::Loaded()
{
    TComponent::Loaded();
    RememberAnchorBase();
}

void TControl::CreatePeer()
{
    // A control without a window of its own can have a peer only inside its parent's. An existing
    // peer ends the call, so it may be repeated.
    if (peer_ || !WidgetSet() || !parent_ || !parent_->Peer()) return;
    peer_ = WidgetSet()->CreatePeer(*this, PeerKind(), 0, parent_->Peer());
    UpdatePeerAll();
}

void TControl::DestroyPeer() { peer_.reset(); }

void TControl::UpdatePeerBounds()
{
    if (peer_) peer_->SetBounds(left_, top_, width_, height_);
}

void TControl::UpdatePeerText()
{
    if (peer_) peer_->SetText(GetText());
}

void TControl::UpdatePeerAll()
{
    if (!peer_) return;
    UpdatePeerBounds();
    UpdatePeerText();
    peer_->SetHint(hint_);
    peer_->SetFont(PeerFont(*font_));
    peer_->SetColor(color_, Transparent());
    peer_->SetVisible(visible_);
}

// --- TWinControl -------------------------------------------------------------------

const TClassInfo& TWinControl::StaticClass()
{
    static const TClassInfo info = TClassDecl<TWinControl>("TWinControl")
        .Ord<&TWinControl::TabOrder, &TWinControl::SetTabOrder>("TabOrder");
    return info;
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl()
{
    Destroying();
    // Child controls go with their parent's window, before it, whoever owns
    // them; each takes itself out of its owner's list. One that is being
    // destroyed already (it owns this control) only leaves.
    while (!controls_.empty()) {
        // Both branches shorten controls_, which ends the loop: a deleted child calls
        // RemoveControl from its own destructor.
        TControl* last = controls_.back();
        if (last->ComponentState().Contains(csDestroying)) RemoveControl(last);
        else delete last;
    }
    DestroyPeer();
}

HWND TWinControl::Handle()
{
    // Making the parent's window also makes those of its children, so this control may have its
    // handle afterwards; hence the second test.
    if (!handle_ && Parent()) Parent()->HandleNeeded();
    if (!handle_) CreatePeer();
    return handle_;
}

void TWinControl::SetFocus()
{
    HandleNeeded();
    if (Peer()) Peer()->SetFocus();
}

void TWinControl::CreatePeer()
{
    if (handle_) return;
    // The handle is allocated even when there is no widget set or the parent has no peer; only the
    // peer depends on those.
    handle_ = AllocateWindowHandle(*this);
    if (WidgetSet() && (!Parent() || Parent()->Peer())) {
        peer_ = WidgetSet()->CreatePeer(*this, PeerKind(), handle_, Parent() ? Parent()->Peer() : nullptr);
        UpdatePeerAll();
    }
    // Children come after this control's peer, since theirs are made inside it, and the tab order
    // comes last because it needs the children's peers.
    for (TControl* child : controls_) child->CreatePeer();
    UpdateTabOrder();
}

void TWinControl::DestroyPeer()
{
    // Children's peers live inside ours: they go first.
    for (TControl* child : controls_) child->DestroyPeer();
    peer_.reset();
    if (handle_) ReleaseWindowHandle(handle_);
    handle_ = 0;
}

void TWinControl::InsertControl(TControl* control)
{
    controls_.push_back(control);
    control->parent_ = this;
    if (auto* win = As<TWinControl>(control)) tabList_.push_back(win);
}

void TWinControl::RemoveControl(TControl* control, bool keepPeer)
{
    if (!keepPeer) control->DestroyPeer();
    // Controls mostly leave newest first: search from the back.
    const auto erase = [](auto& list, const TControl* item) {
        const auto it = std::find(list.rbegin(), list.rend(), item);
        // base() of a reverse iterator points one past its element, hence the step. For the last
        // of three items, it.base() is index 3 and next(it).base() is index 2, the item itself.
        if (it != list.rend()) list.erase(std::next(it).base());
    };
    erase(controls_, control);
    erase(tabList_, control);
    control->parent_ = nullptr;
}

int TWinControl::TabOrder() const
{
    if (!Parent()) return -1;
    const auto& list = Parent()->tabList_;
    return int(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(int order)
{
    if (!Parent()) return;
    auto& list = Parent()->tabList_;
    // Taken out before clamping, so the limit counts the other controls only. Moving A to 5 in A,
    // B, C leaves B, C, clamps 5 to 2 and puts A at the end.
    std::erase(list, this);
    order = std::clamp(order, 0, int(list.size()));
    list.insert(list.begin() + order, this);
    Parent()->UpdateTabOrder();
}

void TWinControl::UpdateTabOrder()
{
    if (!WidgetSet() || !peer_) return;
    std::vector<TPeer*> order;
    // Controls that have no peer yet are left out; the rest keep their order in the list.
    for (TWinControl* control : tabList_)
        if (control->Peer()) order.push_back(control->Peer());
    if (order.size() > 1) WidgetSet()->SetTabOrder(order);
}

void TWinControl::BoundsChanged(bool sizeChanged)
{
    if (sizeChanged) ClientResized();
}

void TWinControl::ClientResized()
{
    // During scaling each child gets its bounds from ChangeScale; anchoring it as well would move
    // it twice.
    if (scaling_) return;
    for (TControl* child : controls_) child->AnchorToParent();
}

void TWinControl::ScaleBy(int multiplier, int divisor)
{
    // Unlike ChangeScale, this keeps the control's own position: at 120 to 96, a control at left
    // 10 with width 80 stays at 10 and becomes 100 wide.
    scaling_ = true;
    ScaleOwnSize(multiplier, divisor);
    // Done before the children are scaled. Those that follow this font receive the new height
    // through FontChanged, and their own ChangeScale leaves the font alone.
    if (!ParentFont()) Font()->SetHeight(ClampCoordinate(ScaleValue(Font()->Height(), multiplier, divisor)));
    for (TControl* child : controls_) child->ChangeScale(multiplier, divisor);
    scaling_ = false;
}

void TWinControl::ChangeScale(int multiplier, int divisor)
{
    // Set before the inherited call, because the SetBounds in it can lead to ClientResized.
    scaling_ = true;
    TControl::ChangeScale(multiplier, divisor);
    for (TControl* child : controls_) child->ChangeScale(multiplier, divisor);
    scaling_ = false;
}

void TWinControl::FontChanged()
{
    TControl::FontChanged();
    // Children with a font of their own ignore this call.
    for (TControl* child : controls_) child->TakeParentFont();
}

void TWinControl::WndProc(TMessage& message) {}

void TWinControl::HandleMessage(TMessage& message)
{
    WndProc(message);
    // A hook may remove itself while it runs.
    const std::vector<TMessageHook*> hooks = hooks_;
    // Walks a copy because a hook may change hooks_. The check against the live list skips hooks
    // removed meanwhile, and hooks added during the loop first run with the next message.
    for (TMessageHook* hook : hooks)
        if (std::find(hooks_.begin(), hooks_.end(), hook) != hooks_.end()) hook->MessageHandled(*this, message);
}
