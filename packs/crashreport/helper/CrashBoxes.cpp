/*
 * Builds the crash helper's windows from settings and report texts, and turns the button the user
 * clicks into a choice. The box constructors work in the same order: add controls, read back the
 * sizes they got, place the others from those, set the client size, and centre last, since
 * centring needs the final size. Sizes come from measuring text in the form's font, which the base
 * form takes from the desktop before anything is placed. Message texts are wrapped before they
 * reach a label, while the report keeps its own lines. Where there is no widget set, measuring
 * falls back to fixed numbers, and the text-building functions need none at all.
 */
#include "packs/crashreport/helper/CrashBoxes.h"

#include <algorithm>

#include "base/ClassDecl.h"
#include "base/WidgetSet.h"
#include "platform/Clipbrd.h"

namespace {

constexpr int kMinButtonWidth = 88;
constexpr size_t kWrapColumn = 90;

// Results of the exception box's buttons.
constexpr TModalResult kChoiceBase = 100;

// Gives the caption as it is seen, for measuring. An ampersand is dropped and the character after
// it is taken unexamined, so "&Save && exit" becomes "Save & exit". A lone ampersand at the very
// end is kept.
std::string WithoutAccelerator(const std::string& caption)
{
    std::string plain;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        plain += caption[i];
    }
    return plain;
}

// Breaks lines longer than `column` characters at blanks, or anywhere
// between characters when a word is longer than a line.
std::string Wrap(const std::string& text, size_t column)
{
    std::string out;
    size_t lineStart = 0;
    // Runs one step past the end so that the last line, which has no newline after it, is handled
    // like the others.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n') continue;
        std::string_view line(text.data() + lineStart, i - lineStart);
        while (line.size() > column) {
            // The search includes the position just past the limit, so a line may fill the whole
            // column: with 90, a blank at index 90 leaves 90 bytes on the line. Lengths are bytes,
            // not characters, and the column must be above zero for the loop to advance.
            size_t cut = line.rfind(' ', column);
            if (cut == std::string_view::npos || cut == 0) {
                // No usable blank: cut at the limit, then step back over UTF-8 continuation bytes
                // (10xxxxxx) so that no character is split. If that leads to the start of the
                // line, the cut returns to the limit, as a cut of zero would repeat forever.
                cut = column;
                while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
                if (cut == 0) cut = column;
            }
            out.append(line.substr(0, cut)).append("\n");
            line.remove_prefix(cut);
            // The blank at the break is replaced by the newline; further blanks stay and indent
            // the next line.
            if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        }
        out.append(line);
        if (i < text.size()) out += '\n';
        lineStart = i + 1;
    }
    return out;
}

}  // namespace

// --- TCodeForm -------------------------------------------------------------------------

const TClassInfo& TCodeForm::StaticClass()
{
    static const TClassInfo info = TClassDecl<TCodeForm>("TCodeForm");
    return info;
}

TCodeForm::TCodeForm(TComponent* owner) : TForm(owner)
{
    if (WidgetSet()) {
        const TSystemFont font = WidgetSet()->SystemMessageFont();
        Font()->SetName(font.Name);
        Font()->SetHeight(font.Height);
    }
    // The sign is dropped so that a negative font height spaces like a positive one. A height of
    // -18 gives a spacing of 12; -11 would give 7 and is raised to 8.
    const int height = std::abs(Font()->Height());
    spacing_ = std::max(8, height * 2 / 3);
}

int TCodeForm::TextWidth(const std::string& text) const
{
    // Without a widget set, 7 per byte stands in for the width, and 16 for the height below, so
    // that layout still gets usable numbers.
    if (!WidgetSet()) return int(text.size()) * 7;
    return WidgetSet()->MeasureText({Font()->Name(), Font()->Height(), Font()->Style(), Font()->Color()}, text).Width;
}

int TCodeForm::TextHeight(const std::string& text) const
{
    if (!WidgetSet()) return 16;
    return WidgetSet()->MeasureText({Font()->Name(), Font()->Height(), Font()->Style(), Font()->Color()}, text).Height;
}

int TCodeForm::ButtonWidth(const std::string& caption) const
{
    // The accelerator mark is not counted as it takes no room of its own. At spacing 8 a text 50
    // wide needs 74 and gets the minimum of 88; one 100 wide gets 124.
    return std::max(kMinButtonWidth, TextWidth(WithoutAccelerator(caption)) + 3 * spacing_);
}

// Measures a fixed sample with a tall letter and a descender, not the caption, so buttons in a row
// share one height.
int TCodeForm::ButtonHeight() const { return TextHeight("Ag") + spacing_ + 4; }

// Sets no size: the constructors below read the label's width and height right after this call and
// build the layout around them.
TLabel* TCodeForm::AddLabel(const std::string& text, int left, int top)
{
    auto* label = new TLabel(this);
    label->SetParent(this);
    label->SetLeft(left);
    label->SetTop(top);
    label->SetText(text);
    return label;
}

// Callers pass mrNone for a button that acts through its click handler instead of answering the
// box.
TButton* TCodeForm::AddButton(const std::string& caption, TModalResult result, int left, int top)
{
    auto* button = new TButton(this);
    button->SetParent(this);
    button->SetBounds(left, top, ButtonWidth(caption), ButtonHeight());
    button->SetText(caption);
    button->SetModalResult(result);
    return button;
}

TCheckBox* TCodeForm::AddCheckBox(const std::string& caption, int left, int top)
{
    auto* box = new TCheckBox(this);
    box->SetParent(this);
    // Room for the box in front of the caption.
    box->SetBounds(left, top, TextWidth(caption) + 3 * spacing_ + TextHeight("Ag"), TextHeight("Ag") + 6);
    box->SetText(caption);
    return box;
}

TEdit* TCodeForm::AddEdit(int left, int top, int width)
{
    auto* edit = new TEdit(this);
    edit->SetParent(this);
    edit->SetBounds(left, top, width, TextHeight("Ag") + spacing_);
    return edit;
}

TMemo* TCodeForm::AddMemo(int left, int top, int width, int height)
{
    auto* memo = new TMemo(this);
    memo->SetParent(this);
    memo->SetBounds(left, top, width, height);
    return memo;
}

TScreenPreview* TCodeForm::AddPreview(const TScreenImage* image, int left, int top, int width, int height)
{
    auto* preview = new TScreenPreview(this);
    preview->SetParent(this);
    preview->SetBounds(left, top, width, height);
    preview->SetImage(image);
    return preview;
}

void TCodeForm::Centre()
{
    if (!WidgetSet()) return;
    const TScreenArea area = WidgetSet()->WorkArea();
    // A form larger than the work area starts at the area's corner instead of outside it: in an
    // area 1000 wide, a form of 600 is offset by 200, one of 1200 by 0.
    SetLeft(area.Left + std::max(0, (area.Width - Width()) / 2));
    SetTop(area.Top + std::max(0, (area.Height - Height()) / 2));
}

// --- The screen preview -----------------------------------------------------------------

const TClassInfo& TScreenPreview::StaticClass()
{
    static const TClassInfo info = TClassDecl<TScreenPreview>("TScreenPreview");
    return info;
}

TScreenPreview::TScreenPreview(TComponent* owner) : TWinControl(owner) { SetText("screenshot preview"); }

TPeerKind TScreenPreview::PeerKind() const
{
    // Static, so the kind is registered once, on the first call, and later calls return the same
    // value.
    static const TPeerKind kind = RegisterPeerKind("ScreenPreview", TWidgetClass::Picture);
    return kind;
}

void TScreenPreview::SetImage(const TScreenImage* image)
{
    // Only the pointer is kept. Before the peer exists there is nothing to pass it to; CreatePeer
    // then does so.
    image_ = image;
    if (Peer()) Peer()->SetPicture(image_);
}

void TScreenPreview::CreatePeer()
{
    // The base class must make the peer first; an image set earlier is handed over afterwards.
    TWinControl::CreatePeer();
    if (Peer()) Peer()->SetPicture(image_);
}

// --- The wait box -----------------------------------------------------------------------

const TClassInfo& TWaitBox::StaticClass()
{
    static const TClassInfo info = TClassDecl<TWaitBox>("TWaitBox");
    return info;
}

TWaitBox::TWaitBox(TComponent* owner, const TCrashSettings& settings) : TCodeForm(owner)
{
    SetCaption(settings.WaitBoxTitle);
    const int margin = 2 * Spacing();
    TLabel* label = AddLabel(settings.WaitBoxText, margin, margin);
    // The client width must be set before the label is centred in it. With a margin of 16 a label
    // 200 wide would need 232, so the box is 280 wide and the label moves to 40.
    SetClientWidth(std::max(label->Width() + 2 * margin, 280));
    SetClientHeight(label->Height() + 2 * margin);
    label->SetLeft((ClientWidth() - label->Width()) / 2);
    Centre();
}

// --- The exception box ------------------------------------------------------------------

std::string BoxTitle(const TCrashSettings& settings, const std::string& appName)
{
    std::string title = settings.BoxTitle;
    const std::string placeholder = "%appname%";
    // The search goes on behind the inserted name, so a name that itself contains the placeholder
    // is not expanded again and the loop ends.
    for (size_t at = title.find(placeholder); at != std::string::npos; at = title.find(placeholder, at + appName.size()))
        title.replace(at, placeholder.size(), appName);
    return title;
}

std::string ExceptionBoxMessage(const TCrashSettings& settings, const TExceptionBoxContent& content)
{
    // The settings' text keeps its own line breaks; only the parts that come from the failure are
    // wrapped.
    std::string message = settings.ExceptionBoxText + "\n" + Wrap(content.Summary, kWrapColumn);
    if (!content.CanContinue && !content.WhyNoContinue.empty()) message += "\n\n" + Wrap(content.WhyNoContinue, kWrapColumn);
    for (const std::string& note : content.Notes) message += "\n\n" + Wrap(note, kWrapColumn);
    return message;
}

const TClassInfo& TExceptionBox::StaticClass()
{
    static const TClassInfo info = TClassDecl<TExceptionBox>("TExceptionBox");
    return info;
}

TExceptionBox::TExceptionBox(TComponent* owner, const TCrashSettings& settings, const TExceptionBoxContent& content)
    : TCodeForm(owner), canContinue_(content.CanContinue), focused_(settings.FocusedButton)
{
    SetCaption(BoxTitle(settings, content.AppName));
    const int margin = 2 * Spacing();
    TLabel* label = AddLabel(ExceptionBoxMessage(settings, content), margin, margin);

    struct TOffer {
        bool Shown;
        const std::string& Caption;
        TBoxChoice Choice;
    };
    // The order here is the order on screen and in buttons_, which the focus setting counts
    // through. Continuing needs both the setting and a program able to go on.
    const TOffer offers[] = {
        {settings.SendButtonVisible, settings.SendButtonCaption, TBoxChoice::Send},
        {settings.ShowButtonVisible, settings.ShowButtonCaption, TBoxChoice::Show},
        {settings.ContinueButtonVisible && content.CanContinue, settings.ContinueButtonCaption, TBoxChoice::Continue},
        {settings.RestartButtonVisible, settings.RestartButtonCaption, TBoxChoice::Restart},
        // The program can always be ended.
        {settings.CloseButtonVisible || !content.CanContinue, settings.CloseButtonCaption, TBoxChoice::Close},
    };
    int columnWidth = 0;
    for (const TOffer& offer : offers)
        if (offer.Shown) columnWidth = std::max(columnWidth, ButtonWidth(offer.Caption));
    // The buttons in a column on the right, as wide as the widest.
    const int columnLeft = label->Left() + label->Width() + 2 * margin;
    int top = margin;
    for (const TOffer& offer : offers) {
        if (!offer.Shown) continue;
        // The offset lets Ask recognise the choice in the modal result: Send, whose enum value is
        // 0, becomes 100, and Close 104.
        TButton* button = AddButton(offer.Caption, kChoiceBase + TModalResult(offer.Choice), columnLeft, top);
        button->SetWidth(columnWidth);
        buttons_.emplace_back(button, offer.Choice);
        top += button->Height() + Spacing();
    }
    SetClientWidth(columnLeft + columnWidth + margin);
    // After the loop, top is one spacing beyond the last button, which is taken back here. Two
    // buttons 28 high with spacing 8 and margin 16 leave top at 88, giving 96; a taller label
    // decides instead.
    SetClientHeight(std::max(top - Spacing() + margin, label->Top() + label->Height() + margin));
    Centre();
}

TBoxChoice TExceptionBox::Ask()
{
    HandleNeeded();
    // The index counts shown buttons only and is clamped: with three buttons, 7 focuses the last
    // and -1 the first. The empty check is needed because clamp requires an upper bound not below
    // the lower.
    if (!buttons_.empty()) buttons_[size_t(std::clamp(focused_, 0, int(buttons_.size()) - 1))].first->SetFocus();
    const TModalResult result = ShowModal();
    for (const auto& [button, choice] : buttons_)
        if (result == kChoiceBase + TModalResult(choice)) return choice;
    return canContinue_ ? TBoxChoice::Continue : TBoxChoice::Close;
}

// --- The report view ----------------------------------------------------------------------

const TClassInfo& TReportView::StaticClass()
{
    static const TClassInfo info = TClassDecl<TReportView>("TReportView");
    return info;
}

TReportView::TReportView(TComponent* owner, const TCrashSettings& settings, const std::string& title,
                         const std::string& report)
    : TCodeForm(owner)
{
    SetCaption(title);
    const int margin = Spacing();
    text_ = AddMemo(margin, margin, 760, 440);
    text_->Font()->SetName("DejaVu Sans Mono");
    text_->SetReadOnly(true);
    // The report's columns stay columns.
    text_->SetWordWrap(false);
    text_->SetText(report);
    TButton* ok = AddButton(settings.OkButtonCaption, mrOk, 0, text_->Top() + text_->Height() + margin);
    TButton* copy = AddButton("copy", mrNone, 0, ok->Top());
    // Buttons are created at 0 because their widths are known only afterwards, then placed from
    // the right. With margin 8 and buttons 88 wide, the memo ends at 768, ok starts at 680 and
    // copy at 584.
    ok->SetLeft(text_->Left() + text_->Width() - ok->Width());
    copy->SetLeft(ok->Left() - margin - copy->Width());
    copy->SetOnClick({this, [](TObject& self, TObject*) {
                          Clipboard()->SetAsText(static_cast<TReportView&>(self).text_->GetText());
                      }});
    SetClientWidth(text_->Width() + 2 * margin);
    SetClientHeight(ok->Top() + ok->Height() + margin);
    // Anchors follow the client size, so that setting it does not shift the controls just placed.
    // Later the memo grows with the form and the buttons keep to its lower right corner.
    text_->SetAnchors({akLeft, akTop, akRight, akBottom});
    ok->SetAnchors({akRight, akBottom});
    copy->SetAnchors({akRight, akBottom});
    Centre();
}

// --- A message with details ------------------------------------------------------------------

namespace {

// Opens compact, with the details memo created hidden below the buttons and left out of the form's
// size until it is asked for. Without details there is neither a memo nor a second button.
class TDetailsBox : public TCodeForm {
    BP_CLASS(TDetailsBox, TCodeForm)
public:
    TDetailsBox(TComponent* owner, const TCrashSettings& settings, const std::string& title,
                const std::string& message, const std::string& details)
        : TCodeForm(owner)
    {
        SetCaption(title);
        const int margin = 2 * Spacing();
        TLabel* label = AddLabel(Wrap(message, kWrapColumn), margin, margin);
        const int buttonsTop = label->Top() + label->Height() + margin;
        TButton* ok = AddButton(settings.OkButtonCaption, mrOk, 0, buttonsTop);
        TButton* more = nullptr;
        int width = std::max(label->Width(), ok->Width());
        if (!details.empty()) {
            more = AddButton(settings.DetailsButtonCaption, mrNone, 0, buttonsTop);
            // The row must hold both buttons even under a short message. With a label 150 wide,
            // buttons of 88, spacing 8 and margin 16, width becomes 184, the details button starts
            // at 112 and ok at 16.
            width = std::max(width, ok->Width() + Spacing() + more->Width());
            more->SetLeft(margin + width - more->Width());
            ok->SetLeft(more->Left() - Spacing() - ok->Width());
            details_ = AddMemo(margin, buttonsTop + ok->Height() + Spacing(), std::max(width, 420), 160);
            details_->SetReadOnly(true);
            details_->SetText(details);
            details_->SetVisible(false);
            more->SetOnClick({this, [](TObject& self, TObject*) { static_cast<TDetailsBox&>(self).ToggleDetails(); }});
        } else {
            ok->SetLeft(margin + width - ok->Width());
        }
        SetClientWidth(width + 2 * margin);
        // The buttons keep to the right edge when the details widen the box.
        ok->SetAnchors({akRight, akTop});
        if (more) more->SetAnchors({akRight, akTop});
        compactHeight_ = buttonsTop + ok->Height() + margin;
        SetClientHeight(compactHeight_);
        Centre();
    }

private:
    // Reached only from the details button, which exists only together with the memo, so details_
    // is not null here.
    void ToggleDetails()
    {
        const bool show = !details_->Visible();
        details_->SetVisible(show);
        // The memo's left position is counted twice, as left and right margin: 16 + 420 + 16 gives
        // 452. The width only grows, so hiding the details restores the height alone.
        SetClientWidth(std::max(ClientWidth(), details_->Left() + details_->Width() + details_->Left()));
        SetClientHeight(show ? details_->Top() + details_->Height() + Spacing() * 2 : compactHeight_);
    }
    TMemo* details_ = nullptr;
    int compactHeight_ = 0;
};

const TClassInfo& TDetailsBox::StaticClass()
{
    static const TClassInfo info = TClassDecl<TDetailsBox>("TDetailsBox");
    return info;
}

}  // namespace

void ShowMessageWithDetails(const TCrashSettings& settings, const std::string& title, const std::string& message,
                            const std::string& details)
{
    // Application is the owner, so the box is deleted here once the modal loop has returned,
    // rather than being left to its owner after each message.
    auto* box = new TDetailsBox(Application, settings, title, message, details);
    box->ShowModal();
    delete box;
}
