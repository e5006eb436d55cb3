// One program's forms, built as the program is (its defines, layers and
// embedded resources) and started with the units it initialises, headless:
// every form resource it carries loads into its classes, so a misspelt
// property fails here and not when a user starts the program; the images of
// its icon that windows get decode; and its test window keeps every text
// whole at any density and desktop font.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "app/BenchpadMain.h"
#include "base/PngImage.h"
#include "base/ResourceFormats.h"
#include "platform/Resources.h"
#include "tests/support/CaseNames.h"
#include "tests/support/HeadlessWidgetSet.h"
#if BENCHPAD_ON_FRAMEWORK
#include "framework/International.h"
#endif

namespace {

// The program's units, initialised in its order; the widget set is the
// headless one instead of the toolkit's.
class ProgramUnits {
public:
    ProgramUnits(int pixelsPerInch, int desktopFontHeight) : widgetSet_(pixelsPerInch), units_(BenchpadUnits())
    {
        widgetSet_.systemFont.Height = desktopFontHeight;
        for (const TUnit& unit : units_) {
            if (std::string_view(unit.Name) == "QtWidgetSet") SetWidgetSet(&widgetSet_);
            else if (unit.Initialization) unit.Initialization();
            ++initialised_;
        }
    }
    ~ProgramUnits()
    {
        // What the program's exit procedure does before the units finalise.
        if (Application) Application->DestroyComponents();
        for (size_t i = initialised_; i-- > 0;) {
            if (std::string_view(units_[i].Name) == "QtWidgetSet") SetWidgetSet(nullptr);
            else if (units_[i].Finalization) units_[i].Finalization();
        }
    }
    THeadlessWidgetSet& WidgetSet() { return widgetSet_; }

private:
    THeadlessWidgetSet widgetSet_;
    std::vector<TUnit> units_;
    size_t initialised_ = 0;
};

// Form resources carried for code no build links: nothing reads them.
const std::set<std::string, std::less<>> kCarriedOnly = {
    "TSYNTAXLANG",  // the editor pack's language manager
};

std::string RootClassOf(const TResource& resource)
{
    TFormInput input(resource.Data, resource.Size);
    input.ReadSignature();
    return input.ReadComponentHeader().ClassName;
}

bool IsFormStream(const TResource& resource)
{
    return resource.Size >= 4 && std::string_view(reinterpret_cast<const char*>(resource.Data), 4) == "TPF0";
}

template <class T>
void Load()
{
    T* form = nullptr;
    Application->CreateForm(form);
    delete form;
}

TEST(ProgramForms, EveryFormResourceLoadsIntoItsClasses)
{
    ProgramUnits program(96, -11);
    int loaded = 0;
    for (const TResource& resource : EnumResources()) {
        if (!IsFormStream(resource)) continue;
        const std::string name(resource.Name);
        if (kCarriedOnly.contains(name)) continue;
        const std::string rootClass = RootClassOf(resource);
        try {
            if (rootClass == "TForm1") Load<TForm1>();
#if BENCHPAD_ON_FRAMEWORK
            else if (rootClass == "TkForm") Load<TkForm>();
#endif
            else ADD_FAILURE() << name << ": this program has no form class " << rootClass << " to read it into";
            ++loaded;
        } catch (const std::exception& e) {
            ADD_FAILURE() << name << " (" << rootClass << "): " << e.what();
        }
    }
    EXPECT_GT(loaded, 0) << "the program carries its test window";
}

TEST(ProgramIcon, TheImagesWindowsGetDecodeAtTheirSizes)
{
    const std::optional<TResource> group = FindResource("MAINICON", kGroupIconType);
    ASSERT_TRUE(group);
    std::set<uint32_t> sizes;
    for (const TIconGroupEntry& entry : WindowIconImages(ParseIconGroup(group->Data, group->Size))) {
        const std::optional<TResource> image = FindResource(std::to_string(entry.Id), kIconType);
        ASSERT_TRUE(image) << "ICON " << entry.Id;
        const std::optional<TPixels> pixels = DecodePng(image->Data, image->Size, 256);
        ASSERT_TRUE(pixels) << "ICON " << entry.Id;
        EXPECT_EQ(pixels->Width, entry.Width) << "ICON " << entry.Id;
        EXPECT_EQ(pixels->Height, entry.Height) << "ICON " << entry.Id;
        sizes.insert(pixels->Width);
    }
    EXPECT_TRUE(sizes.contains(16) && sizes.contains(32)) << "a title bar's and a window list's icon";
}

// --- The test window at any density and desktop font --------------------------------

struct LayoutCase {
    int pixelsPerInch;
    int desktopFontHeight;  // pixels
    const char* labelCaption;  // from a language file; null: none
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.pixelsPerInch << "dpi font " << -c.desktopFontHeight << "px" << (c.labelCaption ? " translated" : "");
}

class TestWindowLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(TestWindowLayout, EveryTextIsWholeAndTheDesignsOrderStays)
{
    const LayoutCase& c = GetParam();
    ProgramUnits program(c.pixelsPerInch, c.desktopFontHeight);
#if BENCHPAD_ON_FRAMEWORK
    const auto path =
        std::filesystem::temp_directory_path() / ("program_test_" + std::to_string(getpid()) + ".lng");
    if (c.labelCaption) {
        std::ofstream(path) << "[Form1]\nLabel2_Caption=" << c.labelCaption << "\n";
        LoadLanguageFile(path.string());
    }
#endif
    TForm1* form = nullptr;
    Application->CreateForm(form);
#if BENCHPAD_ON_FRAMEWORK
    std::filesystem::remove(path);
#endif
    const TControl& label = *form->Label2;
    const TControl& edit = *form->cxTextEdit1;
    const TControl& button = *form->Button1;
    const TTextExtent text = program.WidgetSet().MeasureText(PeerFont(*label.Font()), label.GetText());

    EXPECT_EQ(label.Width(), text.Width) << "the label shows its whole text";
    EXPECT_EQ(label.Height(), text.Height);
    EXPECT_LE(label.Left() + label.Width() + MulDiv(4, c.pixelsPerInch, 96), edit.Left())
        << "the label ends clear of the edit";
    EXPECT_EQ(label.Top(), edit.Top() + (edit.Height() - label.Height()) / 2) << "centred on the edit's line";
    EXPECT_EQ(button.Left(), edit.Left()) << "the button stays under the edit's left edge";
    EXPECT_GE(button.Top(), edit.Top() + edit.Height()) << "and below it";
    EXPECT_LE(edit.Left() + edit.Width(), form->ClientWidth());
    EXPECT_LE(button.Top() + button.Height(), form->ClientHeight());
    EXPECT_EQ(form->PixelsPerInch(), c.pixelsPerInch);
}

const LayoutCase kLayoutCases[] = {
    {96, -11, nullptr}, {96, -13, nullptr}, {96, -20, nullptr}, {120, -15, nullptr}, {144, -19, nullptr},
    {144, -37, nullptr},
#if BENCHPAD_ON_FRAMEWORK
    // A translation longer than the design's text.
    {96, -12, "Zone de saisie DevExpress"}, {144, -28, "Zone de saisie DevExpress"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Settings, TestWindowLayout, testing::ValuesIn(kLayoutCases), PrintedCaseName());

}  // namespace
