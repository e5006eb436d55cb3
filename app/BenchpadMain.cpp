#include "app/BenchpadMain.h"

#include "base/ClassDecl.h"

TForm1* Form1 = nullptr;

const TClassInfo& TForm1::StaticClass()
{
    static const TClassInfo info = TClassDecl<TForm1>("TForm1")
        .Field<&TForm1::cxTextEdit1>("cxTextEdit1")
        .Field<&TForm1::Label2>("Label2")
        .Field<&TForm1::Button1>("Button1")
        .Method<&TForm1::Button1Click>("Button1Click");
    return info;
}

void TForm1::Button1Click(TObject* sender) { Close(); }

void TForm1::AfterConstruction()
{
    TBenchpadFormBase::AfterConstruction();
    KeepLabelBesideEdit();
}

void TForm1::KeepLabelBesideEdit()
{
    // The fields are null when the resource lacks those components.
    if (!Label2 || !cxTextEdit1 || !Button1) return;
    // Room between label and edit, in pixels at 96 dots per inch.
    constexpr int kLabelGap = 4;
    Label2->SetTop(cxTextEdit1->Top() + (cxTextEdit1->Height() - Label2->Height()) / 2);
    const int gap = MulDiv(kLabelGap, PixelsPerInch(), 96);
    const int shift = Label2->Left() + Label2->Width() + gap - cxTextEdit1->Left();
    if (shift <= 0) return;
    // The edit keeps its right distance to the window edge: it widens with
    // the window, then gives the width back on its left.
    SetClientWidth(ClientWidth() + shift);
    cxTextEdit1->SetBounds(cxTextEdit1->Left() + shift, cxTextEdit1->Top(), cxTextEdit1->Width() - shift,
                           cxTextEdit1->Height());
    Button1->SetLeft(Button1->Left() + shift);
}

int RunBenchpad(const std::vector<TUnit>& units)
{
    return RunProgram(units, [] {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    });
}
