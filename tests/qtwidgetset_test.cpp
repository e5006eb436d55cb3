// The Qt widget set on a real X display (run by e2e/on_desktop.py): a form
// that is already shown moves into a docking host as it is, its native
// window and what the user typed into it included, and out again; the
// classic Windows faces form resources name are drawn in free faces of close
// metrics.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "framework/CustomForm.h"
#include "framework/MasterWin.h"
#include "framework/ksForm.h"
#include "packs/docking/aqDocking.h"
#include "platform/StdCtrls.h"
#include "platform/qt/QtWidgetSet.h"
#include "tests/support/XWindows.h"

namespace {

// The units a program on the application form initialises, with the real
// widget set.
class ProgramUnits : public testing::Environment {
public:
    // Runs once, before all the tests of this binary. The widget set comes first, and TearDown
    // finalises in exactly the reverse order, so a unit added here needs its finalisation at the
    // mirrored place.
    void SetUp() override
    {
        QtWidgetSetInitialization();
        FormsInitialization();
        StdCtrlsInitialization();
        aqDockingInitialization();
        CustomFormInitialization();
        MasterWinInitialization();
    }
    void TearDown() override
    {
        // The host form is owned by Application; it has to go while the units its classes come
        // from are still initialised.
        Application->DestroyComponents();
        MasterWinFinalization();
        CustomFormFinalization();
        aqDockingFinalization();
        StdCtrlsFinalization();
        FormsFinalization();
        QtWidgetSetFinalization();
    }
};

// Registered while globals are initialised, so before the tests run. Googletest takes ownership of
// the environment and deletes it.
const auto* const environment = testing::AddGlobalTestEnvironment(new ProgramUnits);

// Runs the event loop until the condition holds; false after 5 seconds.
bool ProcessEventsUntil(const std::function<bool()>& condition)
{
    // The condition is tested before the clock, so one that already holds costs no wait. The clock
    // is the steady one, which a change of the system time does not move.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool ShownAsWindow(const std::string& title)
{
    const auto titles = TopLevelTitles();
    return std::find(titles.begin(), titles.end(), title) != titles.end();
}

TEST(Docking, AShownFormMovesIntoTheDockingHostAsItIsAndOutAgain)
{
    // The two forms need different captions, since ShownAsWindow tells windows apart by title
    // alone.
    auto* hostForm = new TForm(Application);
    hostForm->SetCaption("Docking host");
    hostForm->SetBounds(100, 100, 500, 400);
    auto* host = new TaqDockingControl(hostForm);
    host->SetParent(hostForm);
    host->SetBounds(10, 10, 400, 300);
    hostForm->Show();

    TkForm* form = nullptr;
    Application->CreateForm(form);
    form->SetCaption("Docked form");
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(8, 8, 200, 24);
    form->Show();
    ASSERT_TRUE(ProcessEventsUntil([] { return ShownAsWindow("Docked form"); })) << "the form shows as a window";

    // The user types into the form's edit.
    QLineEdit* typedInto = nullptr;
    // The last QLineEdit found wins, so this counts on the form's TEdit being the only one in the
    // process; a second edit would leave the choice to the order of allWidgets.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* lineEdit = qobject_cast<QLineEdit*>(widget)) typedInto = lineEdit;
    ASSERT_NE(typedInto, nullptr);
    typedInto->setText("typed before docking");
    // A QPointer turns null when its widget is deleted, which shows whether docking rebuilt the
    // window. typedInto is a plain pointer to a child of that widget, so formWidget has to be
    // asserted before typedInto is used again.
    const QPointer<QWidget> formWidget = typedInto->parentWidget();
    const HWND handle = form->Handle();

    form->SetParent(host);
    ASSERT_TRUE(ProcessEventsUntil([] { return !ShownAsWindow("Docked form"); }))
        << "the form is no longer a window of its own";
    ASSERT_TRUE(formWidget) << "its native window was moved, not destroyed";
    EXPECT_EQ(form->Handle(), handle);
    EXPECT_FALSE(formWidget->isWindow());
    EXPECT_EQ(formWidget->window()->windowTitle(), "Docking host");
    EXPECT_TRUE(ProcessEventsUntil([&] { return formWidget->isVisible(); })) << "shown inside the host";
    EXPECT_EQ(typedInto->text(), "typed before docking");
    EXPECT_EQ(form->Frame(), TFrameExtents{}) << "a docked form has no frame";
    // Both rectangles are in screen coordinates, so they can be compared although the two widgets
    // have different parents.
    const QRect hostArea(formWidget->window()->mapToGlobal(QPoint(0, 0)), formWidget->window()->size());
    const QRect editArea(typedInto->mapToGlobal(QPoint(0, 0)), typedInto->size());
    EXPECT_TRUE(hostArea.contains(editArea)) << "the edit lies inside the host's window";

    form->SetCaption("Docked form, renamed");
    EXPECT_EQ(host->Caption(), "Docked form, renamed") << "the host shows the docked form's caption";

    form->SetParent(nullptr);
    // The caption was changed while the form was docked, so waiting for the new title also shows
    // that the rename reached the window.
    ASSERT_TRUE(ProcessEventsUntil([] { return ShownAsWindow("Docked form, renamed"); }))
        << "undocked, the form is a window again";
    ASSERT_TRUE(formWidget);
    EXPECT_TRUE(formWidget->isWindow());
    EXPECT_EQ(typedInto->text(), "typed before docking");
}

TEST(ClassicFaces, AreDrawnInFreeFacesOfCloseMetrics)
{
    struct Case {
        const char* face;
        std::vector<const char*> substitutes;  // the first one installed draws it
    };
    const QStringList installed = QFontDatabase::families();
    for (const Case& c : {Case{"MS Sans Serif", {"Liberation Sans"}}, Case{"Microsoft Sans Serif", {"Liberation Sans"}},
                          Case{"Tahoma", {"DejaVu Sans Condensed", "Liberation Sans"}},
                          Case{"Segoe UI", {"Noto Sans", "Liberation Sans"}}}) {
        // The order is one of preference: Tahoma expects DejaVu Sans Condensed if that is
        // installed, and Liberation Sans only when it is not.
        const auto substitute = std::find_if(c.substitutes.begin(), c.substitutes.end(),
                                             [&](const char* family) { return installed.contains(family); });
        if (substitute == c.substitutes.end()) {
            ADD_FAILURE() << "none of the faces for " << c.face << " is installed (tools/install-deps.sh)";
            continue;
        }
        QFont font(c.face);
        font.setPixelSize(11);
        // QFont keeps the family that was asked for; QFontInfo tells which one is really used.
        EXPECT_EQ(QFontInfo(font).family().toStdString(), *substitute) << c.face;
    }
}

}  // namespace
