// crashtest: a window whose buttons make the faults the crash reporter must
// catch, and one that asks for a report of all threads (madTraceProcess,
// called in process). "crashtest init" fails in a unit's initialisation
// instead, after the display is up; "crashtest segv-before-display" writes
// through a null pointer in a unit that comes before it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/ClassDecl.h"
#include "packs/cpu/CpuFeatures.h"
#include "packs/crashreport/CrashReport.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/Units.h"
#include "platform/qt/QtWidgetSet.h"

class TCrashTestForm : public TForm {
    BP_CLASS(TCrashTestForm, TForm)
public:
    using TForm::TForm;

    void ThrowClick(TObject*);
    void EditErrorClick(TObject*);
    void NullClick(TObject*);
    void AbortClick(TObject*);
    void OverflowClick(TObject*);
    void ThreadOverflowClick(TObject*);
    void TerminateClick(TObject*);
    void WildCallClick(TObject*);
    void TraceClick(TObject*);
    void ExitClick(TObject*) { Close(); }
};

namespace {

TCrashTestForm* CrashTestForm = nullptr;

__attribute__((noinline)) void WriteThroughNull()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

// The faults are meant: the compiler need not warn of them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
#pragma GCC diagnostic ignored "-Wterminate"

__attribute__((noinline)) int Recurse(int depth)
{
    volatile char frame[256];
    frame[0] = char(depth);
    return Recurse(depth + 1) + frame[0];
}

__attribute__((noinline)) void ThrowInsideNoexcept() noexcept
{
    // An exception may not leave this function: std::terminate.
    throw EConvertError("escaped a noexcept function");
}

#pragma GCC diagnostic pop

void FailToStart() { throw Exception("the test unit could not start"); }

// A call through a pointer of all ones: the program counter lands on the
// last byte of the address space.
__attribute__((noinline)) void CallThroughAllOnes()
{
    using TFunction = void (*)();
    volatile uintptr_t nowhere = ~uintptr_t(0);
    reinterpret_cast<TFunction>(nowhere)();
}

}  // namespace

const TClassInfo& TCrashTestForm::StaticClass()
{
    static const TClassInfo info = TClassDecl<TCrashTestForm>("TCrashTestForm")
        .Method<&TCrashTestForm::ThrowClick>("ThrowClick")
        .Method<&TCrashTestForm::EditErrorClick>("EditErrorClick")
        .Method<&TCrashTestForm::NullClick>("NullClick")
        .Method<&TCrashTestForm::AbortClick>("AbortClick")
        .Method<&TCrashTestForm::OverflowClick>("OverflowClick")
        .Method<&TCrashTestForm::ThreadOverflowClick>("ThreadOverflowClick")
        .Method<&TCrashTestForm::TerminateClick>("TerminateClick")
        .Method<&TCrashTestForm::WildCallClick>("WildCallClick")
        .Method<&TCrashTestForm::TraceClick>("TraceClick")
        .Method<&TCrashTestForm::ExitClick>("ExitClick");
    return info;
}

void TCrashTestForm::ThrowClick(TObject*) { StrToInt("twelve"); }

void TCrashTestForm::EditErrorClick(TObject*) { throw EDBEditError("Invalid input value"); }

void TCrashTestForm::NullClick(TObject*) { WriteThroughNull(); }

void TCrashTestForm::AbortClick(TObject*) { std::abort(); }

void TCrashTestForm::OverflowClick(TObject*) { Recurse(0); }

void TCrashTestForm::ThreadOverflowClick(TObject*)
{
    std::thread([] { Recurse(0); }).detach();
}

void TCrashTestForm::TerminateClick(TObject*) { ThrowInsideNoexcept(); }

void TCrashTestForm::WildCallClick(TObject*) { CallThroughAllOnes(); }

void TCrashTestForm::TraceClick(TObject*) { madTraceProcess(); }

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool failInInit = mode == "init";
    const bool faultBeforeDisplay = mode == "segv-before-display";
    return RunProgram(
        {
            {"CpuFeatures", CpuFeaturesInitialization, nullptr},
            {"CrashReport",
             [] {
                 TCrashSettings settings;
                 settings.Version = "test";
                 InstallCrashReporter(settings);
             },
             nullptr},
            {"FaultingUnit", faultBeforeDisplay ? WriteThroughNull : nullptr, nullptr},
            {"QtWidgetSet", QtWidgetSetInitialization, QtWidgetSetFinalization},
            {"Forms", FormsInitialization, FormsFinalization},
            {"StdCtrls", StdCtrlsInitialization, StdCtrlsFinalization},
            {"FailingUnit", failInInit ? FailToStart : nullptr, nullptr},
        },
        [] {
            Application->Initialize();
            Application->CreateForm(CrashTestForm);
            Application->Run();
        });
}
