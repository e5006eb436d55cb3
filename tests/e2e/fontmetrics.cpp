// Measures fonts the way the class library does on this display, for window
// tests that work out where the controls must be:
//   fontmetrics                              the screen and the desktop's font
//   fontmetrics --font NAME HEIGHT... --text TEXT...
// prints one JSON object: the screen's pixels per inch, the desktop's message
// font, and for each font (height in pixels, negative: character height) the
// face it is drawn in, its text height, the width of the letters A-Z a-z as
// drawn and by the face's own widths, and the width of each text.
#include <QFontInfo>
#include <QString>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/WidgetSet.h"
#include "platform/Units.h"
#include "platform/qt/QtWidgetSet.h"
#include "tests/support/JsonText.h"

namespace {

std::vector<std::pair<std::string, int>> fonts;
std::vector<std::string> texts;

void Measure()
{
    TWidgetSet& widgetSet = *WidgetSet();
    const TSystemFont desktop = widgetSet.SystemMessageFont();
    std::printf("{\"pixelsPerInch\": %d, \"desktopFont\": {\"name\": %s, \"height\": %d}, \"fonts\": [",
                widgetSet.ScreenPixelsPerInch(), JsonString(desktop.Name).c_str(), desktop.Height);
    for (size_t i = 0; i < fonts.size(); ++i) {
        const auto& [name, height] = fonts[i];
        const TPeerFont font{name, height, {}, 0};
        const char* const sample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        const TTextExtent letters = widgetSet.MeasureText(font, sample);
        QFont qfont(QString::fromStdString(name));
        qfont.setPixelSize(height < 0 ? -height : height);
        std::printf("%s{\"name\": %s, \"height\": %d, \"face\": %s, \"textHeight\": %d, \"lettersWidth\": %d, "
                    "\"designLettersWidth\": %d, \"texts\": {",
                    i ? ", " : "", JsonString(name).c_str(), height,
                    JsonString(QFontInfo(qfont).family().toStdString()).c_str(), letters.Height, letters.Width,
                    widgetSet.DesignTextWidth(font, sample));
        for (size_t k = 0; k < texts.size(); ++k)
            std::printf("%s%s: %d", k ? ", " : "", JsonString(texts[k]).c_str(), widgetSet.MeasureText(font, texts[k]).Width);
        std::printf("}}");
    }
    std::printf("]}\n");
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string>* list = nullptr;
    std::vector<std::string> fontArgs;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--font")) list = &fontArgs;
        else if (!std::strcmp(argv[i], "--text")) list = &texts;
        else if (list) list->push_back(argv[i]);
        else {
            std::fprintf(stderr, "usage: fontmetrics [--font NAME HEIGHT...] [--text TEXT...]\n");
            return 2;
        }
    }
    if (fontArgs.size() % 2) {
        std::fprintf(stderr, "fontmetrics: every font needs a name and a height\n");
        return 2;
    }
    for (size_t i = 0; i < fontArgs.size(); i += 2) fonts.emplace_back(fontArgs[i], std::stoi(fontArgs[i + 1]));
    return RunProgram({{"QtWidgetSet", QtWidgetSetInitialization, QtWidgetSetFinalization}}, Measure);
}
