// The editor pack's single-line text edit, as the test window uses it.
#pragma once

#include "StdCtrls.h"

class TcxTextEdit : public TCustomEdit {
    BP_CLASS(TcxTextEdit, TCustomEdit)
public:
    explicit TcxTextEdit(TComponent* owner);
};

void cxTextEditInitialization();
void cxTextEditFinalization();
