#include "platform/ComCtrls.h"

#include "base/ClassDecl.h"

const TClassInfo& TStatusBar::StaticClass()
{
    static const TClassInfo info =
        TClassDecl<TStatusBar>("TStatusBar").Str<&TStatusBar::SimpleText, &TStatusBar::SetSimpleText>("SimpleText");
    return info;
}

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner)
{
    SetBounds(0, 0, 185, 19);
}

void TStatusBar::SetSimpleText(const std::string& value)
{
    simpleText_ = value;
    UpdatePeerText();
}

void TStatusBar::UpdatePeerText()
{
    if (Peer()) Peer()->SetText(simpleText_);
}

void TTreeNode::SetText(const std::string& value)
{
    text_ = value;
    owner_.NodesChanged();
}

TTreeNode* TTreeNodes::Item(int index) const
{
    return index >= 0 && index < Count() ? nodes_[size_t(index)].get() : nullptr;
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& text)
{
    // After the parent's last descendant, so that display order holds.
    size_t at = nodes_.size();
    if (parent) {
        size_t i = 0;
        while (nodes_[i].get() != parent) ++i;
        // Deeper levels mark descendants. With levels 0, 1, 2, 1, 0 and the first node as parent,
        // the scan stops at index 4, so the new node goes in before the second top-level one.
        for (++i; i < nodes_.size() && nodes_[i]->Level() > parent->Level(); ++i) {
        }
        at = i;
    }
    auto node = std::unique_ptr<TTreeNode>(new TTreeNode(owner_, parent, text));
    TTreeNode* result = node.get();
    nodes_.insert(nodes_.begin() + ptrdiff_t(at), std::move(node));
    owner_.NodesChanged();
    return result;
}

const TClassInfo& TTreeView::StaticClass()
{
    static const TClassInfo info = TClassDecl<TTreeView>("TTreeView");
    return info;
}

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner), items_(*this)
{
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
}

void TTreeView::CreatePeer()
{
    TWinControl::CreatePeer();
    // The base class sends the common properties only, so nodes added earlier are sent here.
    NodesChanged();
}

void TTreeView::NodesChanged()
{
    if (!Peer()) return;
    std::vector<std::pair<int, std::string>> items;
    for (int i = 0; i < items_.Count(); ++i) items.emplace_back(items_.Item(i)->Level(), items_.Item(i)->Text());
    Peer()->SetItems(items);
}

void ComCtrlsInitialization()
{
    RegisterClass(&TStatusBar::StaticClass());
    RegisterClass(&TTreeView::StaticClass());
}

void ComCtrlsFinalization()
{
    UnRegisterClass(&TTreeView::StaticClass());
    UnRegisterClass(&TStatusBar::StaticClass());
}
