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

    // Reads the form as its base form does; once every component has
    // loaded (the label has its final text and size), keeps the label beside
    // the edit.
    void AfterConstruction() override;

private:
    // The label stands on the edit's line, centred on it, and ends clear of
    // it. A translation or a wide face can make its text longer than the
    // design allowed: then the edit, with the Exit button under its left
    // edge, moves right and the window grows by as much.
    void KeepLabelBesideEdit();
};

extern TForm1* Form1;

// The program body: the application comes up, creates the test window and
// runs the message loop, between the units' initialisation and their
// finalisation. The process exit status.
int RunBenchpad(const std::vector<TUnit>& units);

// The units of this build in the order they initialise, written by the build
// from the program table (app/CMakeLists.txt).
std::vector<TUnit> BenchpadUnits();
