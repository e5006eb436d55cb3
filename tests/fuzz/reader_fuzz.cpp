// The form reader on any bytes, into the test window's class with the
// classes benchpad35 registers, headless. A stream read whole is then
// resized and scaled as the window system and the platform would, and
// freed. Refusal is EReadError; anything else, or a sanitizer report, is a
// finding.
#include <cstddef>
#include <cstdint>

#include "app/BenchpadMain.h"
#include "tests/support/HeadlessWidgetSet.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static THeadlessPlatform platform;
    StdCtrlsInitialization();
    cxTextEditInitialization();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* form = new TForm1(nullptr);
    try {
        ReadComponentResource(*form, data, size);
        const HWND window = form->Handle();
        SendMessageA(window, WM_SIZE, 0, MAKELPARAM(0xFFFF, 0xFFFF));
        SendMessageA(window, WM_SIZE, 0, MAKELPARAM(0, 0));
        form->ScaleBy(7, 3);
    } catch (const EReadError&) {
    }
    delete form;
    return 0;
}
