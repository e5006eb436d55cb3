// Menu items, as components with a caption and a hint.
#pragma once

#include "platform/Classes.h"

// The setters only store the string; no other object is told of the change.
class TMenuItem : public TComponent {
    BP_CLASS(TMenuItem, TComponent)
public:
    using TComponent::TComponent;
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& value) { caption_ = value; }
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& value) { hint_ = value; }

private:
    std::string caption_;
    std::string hint_;
};

// Registers the class that MenusFinalization takes out again, so the two calls belong in pairs.
void MenusInitialization();
void MenusFinalization();
