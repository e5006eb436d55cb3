// The test window: a label, a one-line edit and the Exit button.
#pragma once

#include "Forms.h"
#include "StdCtrls.h"
#include "cxTextEdit.h"

class TForm1 : public TForm {
    BP_CLASS(TForm1, TForm)
public:
    using TForm::TForm;

    TcxTextEdit* cxTextEdit1 = nullptr;
    TLabel* Label2 = nullptr;
    TButton* Button1 = nullptr;

    void Button1Click(TObject* sender);
};

extern TForm1* Form1;
