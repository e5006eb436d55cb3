#include "app/BenchpadMain.h"

#include "platform/rtl/ClassDecl.h"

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

int RunBenchpad(std::initializer_list<TUnit> units)
{
    return RunProgram(units, [] {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    });
}
