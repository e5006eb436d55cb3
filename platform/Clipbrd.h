// The desktop's clipboard, for text.
#pragma once

#include <string>

class TClipboard {
public:
    // Empty without a widget set.
    std::string AsText() const;
    void SetAsText(const std::string& text);
};

TClipboard* Clipboard();
