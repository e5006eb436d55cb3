// The in-house form framework: the base form's desktop font and scaling,
// translation from the language file, and the application form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/ClassDecl.h"
#include "framework/FormClasses.h"
#include "framework/International.h"
#include "framework/LanguageTemplate.h"
#include "framework/Lister.h"
#include "framework/MasterWin.h"
#include "framework/ksForm.h"
#include "platform/ComCtrls.h"
#include "platform/ExtCtrls.h"
#include "platform/Menus.h"
#include "platform/Resources.h"
#include "platform/StdCtrls.h"
#include "tests/support/HeadlessWidgetSet.h"
#include "typeinfo/TypInfo.h"

namespace {

// --- Fixture form classes, each with a resource of its own ---------------------

class TScaleForm : public TkCustomForm {
    BP_CLASS(TScaleForm, TkCustomForm)
public:
    using TkCustomForm::TkCustomForm;
    // Null until the form is created. StaticClass lists the field under the name "Button1", so
    // reading the form's resource can fill it with the component of that name, and the tests then
    // use it without setting it.
    TButton* Button1 = nullptr;
};

class TStoredMetricsForm : public TkCustomForm {
    BP_CLASS(TStoredMetricsForm, TkCustomForm)
public:
    using TkCustomForm::TkCustomForm;
};

class TTranslateForm : public TInterForm {
    BP_CLASS(TTranslateForm, TInterForm)
public:
    using TInterForm::TInterForm;
};

class TPlainAppForm : public TkForm {
    BP_CLASS(TPlainAppForm, TkForm)
public:
    using TkForm::TkForm;
};

}  // namespace

// The description is a function-local static, built on the first call and alive until the program
// ends, so references to it stay valid across tests.
const TClassInfo& TScaleForm::StaticClass()
{
    static const TClassInfo info = TClassDecl<TScaleForm>("TScaleForm").Field<&TScaleForm::Button1>("Button1");
    return info;
}
const TClassInfo& TStoredMetricsForm::StaticClass()
{
    static const TClassInfo info = TClassDecl<TStoredMetricsForm>("TStoredMetricsForm");
    return info;
}
// The string has to match the resource: this class's form is stored as TTRANSLATEFORM, the same
// name in capitals, and the template test looks it up that way.
const TClassInfo& TTranslateForm::StaticClass()
{
    static const TClassInfo info = TClassDecl<TTranslateForm>("TTranslateForm");
    return info;
}
const TClassInfo& TPlainAppForm::StaticClass()
{
    static const TClassInfo info = TClassDecl<TPlainAppForm>("TPlainAppForm");
    return info;
}

namespace {

// The units a framework program initialises, headless, around each test.
class FrameworkTest : public testing::Test {
protected:
    // platform_ is a member, so it is ready before the body registers classes and initialises
    // units, and it is destroyed only after the destructor's body has finalised them. Fixtures for
    // another density pass it here because the platform takes it at construction.
    explicit FrameworkTest(int pixelsPerInch = 96) : platform_(pixelsPerInch)
    {
        RegisterFormClasses();
        CustomFormInitialization();
        MasterWinInitialization();
    }
    ~FrameworkTest() override
    {
        // Components go first, while the language file, the units and the platform they may use
        // are still there. The units follow, the two initialised above in reverse order.
        Application->DestroyComponents();
        // Runs after each test, including those that loaded no language file.
        UnloadLanguageFile();
        MasterWinFinalization();
        CustomFormFinalization();
        aqDockingFinalization();
        MenusFinalization();
        ComCtrlsFinalization();
        ExtCtrlsFinalization();
        StdCtrlsFinalization();
    }
    template <class T>
    T* Create()
    {
        // CreateForm takes the class to create from the pointer's type. T appears in no argument,
        // so callers have to write it out, as in Create<TScaleForm>().
        T* form = nullptr;
        Application->CreateForm(form);
        return form;
    }
    THeadlessPlatform platform_;
};

// --- Base form ---------------------------------------------------------------------

TEST_F(FrameworkTest, DesktopFontIsReadOnceAndTheFirstFormFixesTheRememberedFont)
{
    auto* first = Create<TScaleForm>();
    auto* second = Create<TScaleForm>();
    // Two forms but one request: the second form uses the font already read.
    EXPECT_EQ(platform_.WidgetSet().systemFontRequests, 1);
    for (TForm* form : {static_cast<TForm*>(first), static_cast<TForm*>(second)}) {
        EXPECT_EQ(form->Font()->Name(), "DejaVu Sans");
        EXPECT_EQ(form->Font()->Height(), -13);
    }
    EXPECT_EQ(first->Button1->Font()->Name(), "DejaVu Sans") << "children follow the form's font";
    EXPECT_EQ(FormFontName(), "DejaVu Sans");
    // The remembered size is compared with the first form's own, so it holds whatever rounding
    // turns a height of -13 into points.
    EXPECT_EQ(FormFontSize(), first->Font()->Size());
}

class HighDensityFrameworkTest : public FrameworkTest {
protected:
    HighDensityFrameworkTest() : FrameworkTest(120) {}
};

TEST_F(HighDensityFrameworkTest, FormWithoutStoredMetricsIsScaledOnce)
{
    auto* form = Create<TScaleForm>();
    // 120 over 96 is 5/4, so the design width of 200 becomes 250. Scaling by both the platform and
    // the base form would give about 312.
    EXPECT_EQ(form->ClientWidth(), 250);
    EXPECT_EQ(form->ClientHeight(), 125);
    EXPECT_EQ(form->Button1->Left(), 10);
    EXPECT_EQ(form->Button1->Width(), 100);
}

TEST_F(HighDensityFrameworkTest, FormWithStoredMetricsIsScaledByThePlatformOnly)
{
    auto* form = Create<TStoredMetricsForm>();
    EXPECT_EQ(form->PixelsPerInch(), 120);
    // A second 5/4 from the base form on top of the platform's would give about 312 here.
    EXPECT_EQ(form->ClientWidth(), 250);
}

TEST_F(HighDensityFrameworkTest, AfterAFontFailureLaterFormsKeepTheirFontAndSize)
{
    // Has to be set before the first form is created, because the desktop's font is asked for only
    // once.
    platform_.WidgetSet().systemFont.Name = "";  // a font the layer cannot make
    auto* first = Create<TScaleForm>();
    EXPECT_EQ(first->Font()->Name(), "MS Sans Serif");
    EXPECT_EQ(FormFontName(), "MS Sans Serif");
    auto* second = Create<TScaleForm>();
    EXPECT_EQ(second->Font()->Name(), "MS Sans Serif");
    EXPECT_EQ(second->ClientWidth(), 200) << "no longer scaled";
    // The failure is remembered as well: the second form does not ask for the font again.
    EXPECT_EQ(platform_.WidgetSet().systemFontRequests, 1);
}

// A form whose resource stores its design metrics is scaled once, for the
// density and the desktop's font together, by the largest of the density
// ratio, the text height over TextHeight (13) and the density ratio times the
// average width over the design font's at this density. Measured headless, a
// font of h pixels is h + 2 high and h / 2 wide per character: the design
// font ("MS Sans Serif", -11) averages 5.5 at 96 dots per inch, 7 at 120.
struct DesktopFontCase {
    int pixelsPerInch;
    // Negative, as font heights are when they give the character height without the leading: -13
    // is a font of 13 pixels.
    int desktopFontHeight;
    int clientWidth, clientHeight;  // of kForm's 513 x 266
    const char* why;
};

class DesktopFontScalingTest : public FrameworkTest, public testing::WithParamInterface<DesktopFontCase> {
protected:
    // The parameter is already available in a fixture's constructor. The density has to be passed
    // here, while the desktop font can wait for the test's body, as long as it is set before the
    // form is created.
    DesktopFontScalingTest() : FrameworkTest(GetParam().pixelsPerInch) {}
};

TEST_P(DesktopFontScalingTest, FormIsScaledOnceForDensityAndFontTogether)
{
    platform_.WidgetSet().systemFont.Height = GetParam().desktopFontHeight;
    auto* form = Create<TPlainAppForm>();
    EXPECT_EQ(form->Font()->Height(), GetParam().desktopFontHeight) << "the form shows the desktop's font as it is";
    EXPECT_EQ(form->PixelsPerInch(), GetParam().pixelsPerInch);
    EXPECT_EQ(form->ClientWidth(), GetParam().clientWidth) << GetParam().why;
    EXPECT_EQ(form->ClientHeight(), GetParam().clientHeight) << GetParam().why;
}

// The design font is only measured, by its face's own widths; the font the
// form shows is measured as drawn. Headless, design widths are set to half the
// drawn ones here: at -13, 338 drawn over the design font's 143 scales 513 x
// 266 by 338/143. Taking both widths one way or the other would give 338/286.
TEST_F(FrameworkTest, DesignFontIsMeasuredByItsFacesWidthsAndTheShownFontAsDrawn)
{
    platform_.WidgetSet().designWidthPercent = 50;
    auto* form = Create<TPlainAppForm>();
    // 513 x 338 / 143 is 1212.5 and 266 x 338 / 143 is 628.7, each rounded to the nearest pixel.
    // The ratio 338/286 would give 606 x 314, the same as the -13 case at full design widths.
    EXPECT_EQ(form->ClientWidth(), 1213);
    EXPECT_EQ(form->ClientHeight(), 629);
}

// Kept by the form, the design font measures as the shown one, without
// being measured again.
TEST_F(FrameworkTest, AFormKeepingItsDesignFontIsNotMeasuredForIt)
{
    platform_.WidgetSet().systemFont = {"MS Sans Serif", -11, false, false};
    platform_.WidgetSet().designWidthPercent = 50;
    auto* form = Create<TPlainAppForm>();
    // The count alone would not show a wrong ratio, so the size is checked too: measured at 50
    // percent, the design font would give 286/143 = 2 and a form of 1026 x 532.
    EXPECT_EQ(platform_.WidgetSet().designWidthRequests, 0);
    EXPECT_EQ(form->ClientWidth(), 513);
    EXPECT_EQ(form->ClientHeight(), 266);
}

// Results round to the nearest pixel with halves going up: at 5/4, 266 becomes 332.5 and then 333.
// For -9 both font ratios are below one (11/13 and 234/286), so the density ratio of 1 wins. For
// -14 at 120 dots the height gives only 16/13, less than 5/4.
INSTANTIATE_TEST_SUITE_P(
    Settings, DesktopFontScalingTest,
    testing::Values(DesktopFontCase{96, -11, 513, 266, "the design's font: not scaled"},
                    DesktopFontCase{96, -9, 513, 266, "a smaller font never shrinks the form"},
                    // 13/11: width 338 over 286 beats height 15/13.
                    DesktopFontCase{96, -13, 606, 314, "wider font"},
                    // Width 572/286 = 2 beats height 24/13.
                    DesktopFontCase{96, -22, 1026, 532, "twice the design's font"},
                    DesktopFontCase{120, -14, 641, 333, "the density alone: 5/4"},
                    // 120 x 416 / (96 x 364) = 10/7 beats 5/4 and 18/13; the density
                    // applied twice would give 25/16 x 416/364.
                    DesktopFontCase{120, -16, 733, 380, "density and a larger font, once"}),
    [](const testing::TestParamInfo<DesktopFontCase>& info) {
        // Test names may hold only letters, digits and underscores, so the height is negated to
        // lose its minus sign: 120 and -14 give "120dpi_font14px".
        return std::to_string(info.param.pixelsPerInch) + "dpi_font" + std::to_string(-info.param.desktopFontHeight) +
               "px";
    });

// --- Translation ------------------------------------------------------------------

class TranslationTest : public FrameworkTest {
protected:
    // Can be called repeatedly in one test: each call overwrites the same file and loads it again.
    // The process number keeps test processes running side by side off each other's file.
    void UseLanguageFile(const std::string& text)
    {
        path_ = std::filesystem::temp_directory_path() / ("framework_test_" + std::to_string(getpid()) + ".lng");
        // The stream is a temporary, closed at the end of this statement, so the whole text is
        // written before LoadLanguageFile opens the file.
        std::ofstream(path_) << text;
        LoadLanguageFile(path_.string());
    }
    ~TranslationTest() override
    {
        // The path is empty when the test loaded no file. This runs before the base destructor, so
        // the file is already deleted when UnloadLanguageFile is called.
        if (!path_.empty()) std::filesystem::remove(path_);
    }
    std::string CaptionOf(TForm* form, const char* name)
    {
        // Neither the lookup nor the cast is checked: the name has to be that of a control the
        // form owns.
        return static_cast<TControl*>(form->FindComponent(name))->GetText();
    }
    std::filesystem::path path_;
};

// Several entries are here to be ignored: the stray key, the Version and Dash captions, the form's
// own caption and the repeated section. The section is written [main] while the form asks for
// "Main", so names match regardless of case. Item keys count from zero, so List1_Item1 is the
// second item.
const char* const kLanguageFile = R"(; translations for the tests
stray=before any section
[Global]
OKButton_Caption = Accept
[main]
OKButton2_Caption = Yes
Version_Caption = Never shown
Dash_Caption = Not a dash
Label2_Caption = Translated label
Label2_Hint = Label hint
Edit1_Text = translated text
List1_Item1 = TWO
Combo1_Item0 = RED
Status1_SimpleText = steady
Panel1_Caption = Panel!
Main_1_Caption = not the form's caption
[Main]
Label2_Caption = a second section is never read
)";

TEST_F(TranslationTest, ComponentsTakeTheirTextsFromTheFormsSection)
{
    // Loaded before the form is created, because the form is translated during creation; this test
    // never calls TranslateForm itself.
    UseLanguageFile(kLanguageFile);
    auto* form = Create<TTranslateForm>();
    EXPECT_EQ(form->SectionName(), "Main");
    // The shared key drops the component's number: OKButton2 finds OKButton_Caption in Global, and
    // that wins over its own OKButton2_Caption = Yes.
    EXPECT_EQ(CaptionOf(form, "OKButton2"), "Accept") << "a shared text looks in Global first";
    EXPECT_EQ(CaptionOf(form, "Version"), "Version") << "'_' texts are never looked up";
    EXPECT_EQ(CaptionOf(form, "Dash"), "-");
    EXPECT_EQ(CaptionOf(form, "Label2"), "Translated label");
    EXPECT_EQ(static_cast<TControl*>(form->FindComponent("Label2"))->Hint(), "Label hint");
    EXPECT_EQ(CaptionOf(form, "Edit1"), "translated text");
    // List1_Item0 has no entry, so the first item keeps its text while the second changes.
    EXPECT_EQ(static_cast<TListBox*>(form->FindComponent("List1"))->Items()->ToVector(),
              (std::vector<std::string>{"one", "TWO"}));
    EXPECT_EQ(static_cast<TComboBox*>(form->FindComponent("Combo1"))->Items()->ToVector(),
              (std::vector<std::string>{"RED", "green"}));
    EXPECT_EQ(static_cast<TStatusBar*>(form->FindComponent("Status1"))->SimpleText(), "steady");
    EXPECT_EQ(CaptionOf(form, "Panel1"), "Panel!");
    EXPECT_EQ(form->Caption(), "Window caption") << "the form's own caption is not translated";
}

TEST_F(TranslationTest, SharedTextFallsBackToTheFormKeyThenToItsOwnText)
{
    struct Case {
        const char* file;
        const char* expected;
    };
    for (const Case& c : {Case{"[Global]\nOKButton_Caption=Accept\n[Main]\nOKButton2_Caption=Yes\n", "Accept"},
                          Case{"[Main]\nOKButton2_Caption=Yes\n", "Yes"},
                          Case{"[Main]\nOther=1\n", "OK"}}) {
        // Each load replaces the one before: had the first file's Global section survived, the
        // second case would still read "Accept".
        UseLanguageFile(c.file);
        auto* form = Create<TTranslateForm>();
        EXPECT_EQ(CaptionOf(form, "OKButton2"), c.expected) << c.file;
        delete form;
    }
}

TEST_F(TranslationTest, WithoutALanguageFileMarkersAreStillRemoved)
{
    auto* form = Create<TTranslateForm>();
    EXPECT_EQ(CaptionOf(form, "OKButton2"), "OK");
    EXPECT_EQ(CaptionOf(form, "Version"), "Version");
    EXPECT_EQ(CaptionOf(form, "Dash"), "-");
    EXPECT_EQ(CaptionOf(form, "Label2"), "DevExpress Edit");
}

// A label whose caption cannot be set.
class TStubbornLabel : public TLabel {
    BP_CLASS(TStubbornLabel, TLabel)
public:
    using TLabel::TLabel;
    // Reached through the published "Caption" property, which StaticClass declares again for this
    // class with this setter, so setting the property by name raises.
    void SetCaption(const std::string&) { throw EConvertError("refused"); }
};

}  // namespace

const TClassInfo& TStubbornLabel::StaticClass()
{
    static const TClassInfo info =
        TClassDecl<TStubbornLabel>("TStubbornLabel").Str<&TStubbornLabel::GetText, &TStubbornLabel::SetCaption>("Caption");
    return info;
}

namespace {

TEST_F(TranslationTest, ASetterThatRaisesStopsNeitherItsComponentsNorTheNextOne)
{
    UseLanguageFile("[Main]\nStubborn_Caption=x\nStubborn_Hint=hint kept\nInner_Caption=inner\nAfter_Caption=after\n");
    // Creation already translates the form once, but the labels do not exist yet; hence the
    // explicit TranslateForm after they are added.
    auto* form = Create<TTranslateForm>();
    auto* stubborn = new TStubbornLabel(form);
    stubborn->SetName("Stubborn");
    // Owned by the label that raises, not by the form, so it is translated only if the walk still
    // goes down into a component whose own texts failed. Its key is plain Inner_Caption, in the
    // form's section.
    auto* inner = new TLabel(stubborn);
    inner->SetName("Inner");
    auto* after = new TLabel(form);
    after->SetName("After");
    form->TranslateForm();
    EXPECT_EQ(stubborn->Hint(), "") << "the guard covers the whole component";
    EXPECT_EQ(inner->GetText(), "inner");
    EXPECT_EQ(after->GetText(), "after");
}

TEST_F(TranslationTest, FormsRegisterWhileTheyLive)
{
    auto* first = Create<TTranslateForm>();
    auto* second = Create<TTranslateForm>();
    // The first form holds the name Main_1, so the second gets a further suffix. The section is
    // the part before the first underscore, so both forms share "Main".
    EXPECT_EQ(second->Name(), "Main_1_1");
    EXPECT_EQ(second->SectionName(), "Main");
    ASSERT_EQ(FormRegistry()->Count(), 2);
    EXPECT_EQ(FormRegistry()->Get(0), first);
    // Deleting a form takes it out of the registry and the later ones move down, so the second
    // form is now at index 0.
    delete first;
    ASSERT_EQ(FormRegistry()->Count(), 1);
    EXPECT_EQ(FormRegistry()->Get(0), second);
}

TEST_F(TranslationTest, TemplateHoldsEveryKeyTheTranslationLooksUpWithTodaysTexts)
{
    const std::string text = LanguageFileTemplate({*FindResource("TTRANSLATEFORM", "RCDATA")});
    const TMemIniFile ini(text);
    struct Key {
        const char* section;
        const char* key;
        const char* value;  // null: not in the template
    };
    // The default "<absent>" tells a missing key from an empty one: OKButton2_Hint has to be there
    // with no text, Dash_Caption must not be there at all. The shared caption is expected twice,
    // under Global and under the form's own key.
    for (const Key& k : {Key{"Global", "OKButton_Caption", "OK"}, Key{"Main", "OKButton2_Caption", "OK"},
                         Key{"Main", "OKButton2_Hint", ""}, Key{"Main", "Label2_Caption", "DevExpress Edit"},
                         Key{"Main", "Edit1_Text", "typed"}, Key{"Main", "List1_Item1", "two"},
                         Key{"Main", "Combo1_Item0", "red"}, Key{"Main", "Status1_SimpleText", "ready"},
                         Key{"Main", "Panel1_Caption", "panel"}, Key{"Main", "Version_Caption", nullptr},
                         Key{"Main", "Dash_Caption", nullptr}, Key{"Main", "Main_1_Caption", nullptr}})
        EXPECT_EQ(ini.ReadString(k.section, k.key, "<absent>"), k.value ? k.value : "<absent>") << k.key;

    // Used as it is, the template changes nothing.
    UseLanguageFile(text);
    auto* form = Create<TTranslateForm>();
    EXPECT_EQ(CaptionOf(form, "OKButton2"), "OK");
    EXPECT_EQ(CaptionOf(form, "Version"), "Version");
    EXPECT_EQ(CaptionOf(form, "Edit1"), "typed");
    EXPECT_EQ(static_cast<TListBox*>(form->FindComponent("List1"))->Items()->ToVector(),
              (std::vector<std::string>{"one", "two"}));
}

// --- Application form ---------------------------------------------------------------

TEST_F(FrameworkTest, DescendantKeepsTheApplicationFormsStartingValues)
{
    platform_.WidgetSet().systemFont.Height = -11;  // the design's size: nothing to make room for
    auto* form = Create<TPlainAppForm>();
    EXPECT_FALSE(form->AutoScroll());
    EXPECT_EQ(form->ClientWidth(), 513);
    EXPECT_EQ(form->ClientHeight(), 266);
    EXPECT_EQ(form->Caption(), "Plain");
    ASSERT_NE(form->Skin(), nullptr);
    // The form owns its skin, so the skin is freed with it and the test deletes neither.
    EXPECT_EQ(form->Skin()->Owner(), form);
    EXPECT_EQ(form->Skin()->Gravitation()->Size(), 10);
    EXPECT_EQ(form->Skin()->Performance(), ksfpDoubleBuffer);
    EXPECT_FALSE(form->Skin()->MinimizeApplication());
}

TEST_F(FrameworkTest, CaptionReachesTheDockingControlAboveADockedForm)
{
    auto* host = new TaqDockingControl(Application);
    // A panel stands between the form and the docking control, so FindDockingControl has to climb
    // past the direct parent.
    auto* panel = new TPanel(host);
    panel->SetParent(host);
    auto* form = Create<TPlainAppForm>();
    form->SetCaption("Undocked");
    EXPECT_EQ(host->Caption(), "");
    form->SetParent(panel);
    EXPECT_EQ(form->FindDockingControl(), host);
    form->SetCaption("Docked");
    EXPECT_EQ(form->Caption(), "Docked");
    EXPECT_EQ(host->Caption(), "Docked");
    // Setting the property by name has to go through the same setter as the direct call, or the
    // docking control would keep "Docked".
    SetStrProp(*form, "Caption", "Through the published property");
    EXPECT_EQ(host->Caption(), "Through the published property");
    // The form leaves the host before the host is deleted, so it is no longer a child of a control
    // being destroyed; the fixture cleans it up later.
    form->SetParent(nullptr);
    delete host;
}

TEST_F(FrameworkTest, ShowOnTopRestoresAHiddenOrCollapsedSkinButNotAMaximisedOne)
{
    // At the design font's size the form is not scaled, which the final height of 266 relies on.
    platform_.WidgetSet().systemFont.Height = -11;
    auto* form = Create<TPlainAppForm>();
    form->Show();
    TTeForm* skin = form->Skin();
    struct Case {
        TTeWindowState state;
        TTeWindowState after;
    };
    for (const Case& c : {Case{kwsRollup, kwsNormal}, Case{kwsMinimized, kwsNormal}, Case{kwsTray, kwsNormal},
                          Case{kwsMaximized, kwsMaximized}}) {
        skin->SetWindowState(c.state);
        // Checks that the state really took hold, since otherwise ShowOnTop would have nothing to
        // restore and the next check would pass for no reason.
        EXPECT_EQ(skin->WindowState(), c.state);
        form->ShowOnTop();
        EXPECT_EQ(skin->WindowState(), c.after) << GetEnumName(TypeInfoOf(TTeWindowState{}), c.state);
        EXPECT_TRUE(form->Visible());
        // Needed after the maximised case, which ShowOnTop leaves as it is; each case and the
        // roll-up below start from the normal state.
        skin->Restore();
    }
    skin->SetWindowState(kwsRollup);
    EXPECT_EQ(form->ClientHeight(), 0) << "rolled up to the caption bar";
    skin->Restore();
    EXPECT_EQ(form->ClientHeight(), 266);
}

TEST_F(FrameworkTest, SkinSnapsAMovedWindowToANearScreenEdge)
{
    auto* form = Create<TPlainAppForm>();
    form->Show();
    struct Case {
        int left, top, snappedLeft, snappedTop;
    };
    // The positions at which the window touches the right and bottom edges of the 1024 x 768
    // screen. They use the form's actual size, because the desktop font may have scaled it.
    const int right = 1024 - form->Width(), bottom = 768 - form->Height();
    // The reach is 10 pixels, the skin's Gravitation size: right - 10 snaps, 11 from the left does
    // not. It works on either side of an edge (-9 and bottom + 4 come back) and separately for
    // each direction, so 7,300 changes only its left.
    for (const Case& c : {Case{7, 300, 0, 300}, Case{300, -9, 300, 0}, Case{right - 10, bottom + 4, right, bottom},
                          Case{11, 300, 11, 300}}) {
        // The window system moved the window and says so.
        form->SetBounds(c.left, c.top, form->Width(), form->Height());
        // SendMessageA returns once the message is handled, so the position can be checked at
        // once. MAKELPARAM keeps 16 bits of each coordinate: -9 travels as 0xFFF7.
        SendMessageA(form->Handle(), WM_MOVE, 0, MAKELPARAM(c.left, c.top));
        EXPECT_EQ(form->Left(), c.snappedLeft) << c.left << "," << c.top;
        EXPECT_EQ(form->Top(), c.snappedTop) << c.left << "," << c.top;
    }
}

}  // namespace
