// The test window: a label, a one-line edit and the Exit button. Builds on
// the in-house framework derive it from the application form; the others
// from the class library's plain form.
#pragma once

#include "packs/editors/cxTextEdit.h"
#include "platform/StdCtrls.h"
#include "platform/Units.h"

#if BENCHPAD_ON_FRAMEWORK
#include "framework/ksForm.h"
using TBenchpadFormBase = TkForm;
#else
#include "platform/Forms.h"
using TBenchpadFormBase = TForm;
#endif

class TForm1 : public TBenchpadFormBase {
    BP_CLASS(TForm1, TBenchpadFormBase)
public:
    using TBenchpadFormBase::TBenchpadFormBase;

    TcxTextEdit* cxTextEdit1 = nullptr;
    TLabel* Label2 = nullptr;
    TButton* Button1 = nullptr;

    void Button1Click(TObject* sender);
};

extern TForm1* Form1;

// The program body: the application comes up, creates the test window and
// runs the message loop, between the units' initialisation and their
// finalisation. The process exit status.
int RunBenchpad(std::initializer_list<TUnit> units);
