// The editor pack's single-line text edit, as the test window uses it. It
// is an edit of its own kind, not one of the class library's TCustomEdit.
#pragma once

#include "platform/StdCtrls.h"

class TcxTextEdit : public TEditControl {
    BP_CLASS(TcxTextEdit, TEditControl)
public:
    explicit TcxTextEdit(TComponent* owner);
};

void cxTextEditInitialization();
void cxTextEditFinalization();
