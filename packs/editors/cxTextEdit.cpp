/*
 * Publishes the edit's text as the property "Text" and registers the class between initialization
 * and finalization; editing behaviour is inherited from TEditControl.
 */
#include "packs/editors/cxTextEdit.h"

#include "base/ClassDecl.h"

const TClassInfo& TcxTextEdit::StaticClass()
{
    static const TClassInfo info = TClassDecl<TcxTextEdit>("TcxTextEdit")
        .Str<&TcxTextEdit::GetText, &TcxTextEdit::SetText>("Text");
    return info;
}

TcxTextEdit::TcxTextEdit(TComponent* owner) : TEditControl(owner) {}

void cxTextEditInitialization() { RegisterClass(&TcxTextEdit::StaticClass()); }
void cxTextEditFinalization() { UnRegisterClass(&TcxTextEdit::StaticClass()); }
