// Status bars and tree views.
#pragma once

#include <memory>
#include <vector>

#include "platform/Controls.h"

class TStatusBar : public TWinControl {
    BP_CLASS(TStatusBar, TWinControl)
public:
    explicit TStatusBar(TComponent* owner);
    const std::string& SimpleText() const { return simpleText_; }
    void SetSimpleText(const std::string& value);

protected:
    TPeerKind PeerKind() const override { return TPeerKind::StatusBar; }
    void UpdatePeerText() override;

private:
    std::string simpleText_;
};

class TTreeView;

class TTreeNode {
public:
    const std::string& Text() const { return text_; }
    void SetText(const std::string& value);
    TTreeNode* Parent() const { return parent_; }
    int Level() const { return parent_ ? parent_->Level() + 1 : 0; }

private:
    friend class TTreeNodes;
    TTreeNode(TTreeView& owner, TTreeNode* parent, std::string text)
        : owner_(owner), parent_(parent), text_(std::move(text)) {}
    TTreeView& owner_;
    TTreeNode* parent_;
    std::string text_;
};

// The nodes of a tree view in display order: a node's children follow it.
class TTreeNodes {
public:
    explicit TTreeNodes(TTreeView& owner) : owner_(owner) {}
    int Count() const { return int(nodes_.size()); }
    // The node at an absolute index; null out of range.
    TTreeNode* Item(int index) const;
    // Appends a node as the last child of `parent` (null: top level).
    TTreeNode* AddChild(TTreeNode* parent, const std::string& text);

private:
    TTreeView& owner_;
    std::vector<std::unique_ptr<TTreeNode>> nodes_;
};

class TTreeView : public TWinControl {
    BP_CLASS(TTreeView, TWinControl)
public:
    explicit TTreeView(TComponent* owner);
    TTreeNodes& Items() { return items_; }

protected:
    TPeerKind PeerKind() const override { return TPeerKind::TreeView; }
    void CreatePeer() override;

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    void NodesChanged();
    TTreeNodes items_;
};

void ComCtrlsInitialization();
void ComCtrlsFinalization();
