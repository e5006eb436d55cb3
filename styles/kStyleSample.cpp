/*
 * Keeps a label registered for style notices for as long as its peer exists, and on each notice
 * applies the font and colours of the style it names, if that style is still registered.
 */
#include "styles/kStyleSample.h"

#include "base/ClassDecl.h"
#include "styles/kStyles.h"

const TClassInfo& TkStyleSample::StaticClass()
{
    static const TClassInfo info = TClassDecl<TkStyleSample>("TkStyleSample");
    return info;
}

TkStyleSample::~TkStyleSample() { UnregisterStyleWindow(*this); }

void TkStyleSample::CreatePeer()
{
    // The inherited call comes first, so the window exists before a broadcast can ask for its
    // handle.
    TWinControl::CreatePeer();
    RegisterStyleWindow(*this);
}

void TkStyleSample::DestroyPeer()
{
    UnregisterStyleWindow(*this);
    TWinControl::DestroyPeer();
}

void TkStyleSample::ShowStyle(const TkStyle& style)
{
    Font()->SetName(style.FontName());
    Font()->SetSize(style.FontSize());
    Font()->SetStyle(style.FontStyle());
    Font()->SetColor(style.ForeColor());
    SetColor(style.BackColor());
}

void TkStyleSample::WndProc(TMessage& message)
{
    if (message.Msg != WM_KSTYLECHANGED) {
        TWinControl::WndProc(message);
        return;
    }
    // The style may have been freed since the notice was posted.
    if (TkStyle* style = FindLiveStyle(message.LParam)) ShowStyle(*style);
}
