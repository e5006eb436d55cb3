/*
 * Translates a form's texts once it has loaded, from one language file held for the whole process.
 * TInterForm takes the section name from its own name and walks the components below it; the class
 * of each decides which properties and list items are looked up. Markers at the start of a
 * property's value steer the lookup, and they are stripped even when no file is loaded. Loading a
 * file does not revisit open forms, so it has to come before they load.
 */
#include "framework/International.h"

#include "base/ClassDecl.h"
#include "framework/MasterWin.h"
#include "platform/ComCtrls.h"
#include "platform/ExtCtrls.h"
#include "platform/Menus.h"
#include "platform/StdCtrls.h"
#include "typeinfo/TypInfo.h"

namespace {

std::unique_ptr<TMemIniFile> languageFile;

std::string Lookup(const std::string& section, const std::string& key)
{
    return languageFile ? languageFile->ReadString(section, key, "") : std::string();
}

// A leading dot marks a text shared between forms: the Global section is tried first, under the
// component's name without its trailing digits, then the form's own section under the full name.
// With ".Cancel" as the Caption of Button12, the keys are Button_Caption in Global, then
// Button12_Caption; if neither is found, the caption becomes "Cancel". A leading underscore means
// no lookup, so "_OK" just becomes "OK".
void TranslateProperty(TComponent& component, const std::string& property, const std::string& section)
{
    if (component.Name().empty() || !IsPublishedProp(component, property)) return;
    const std::string value = GetStrProp(component, property);
    if (value == "-") return;
    std::string translation;
    const bool shared = !value.empty() && value.front() == '.';
    if (shared) {
        std::string base = component.Name();
        while (!base.empty() && base.back() >= '0' && base.back() <= '9') base.pop_back();
        if (base.empty()) return;
        translation = Lookup("Global", base + "_" + property);
    } else if (!value.empty() && value.front() == '_') {
        SetStrProp(component, property, value.substr(1));
        return;
    }
    if (translation.empty()) translation = Lookup(section, component.Name() + "_" + property);
    // An empty entry counts as a missing one, so the file cannot blank a text.
    if (!translation.empty()) SetStrProp(component, property, translation);
    else if (shared) SetStrProp(component, property, value.substr(1));
}

// List items follow none of the markers; they are looked up only when there
// is a language file.
template <class SetItem>
void TranslateItems(const TComponent& component, int count, const std::string& section, SetItem setItem)
{
    if (!languageFile) return;
    for (int n = 0; n < count; ++n) {
        // Keys count from zero: the first item of List1 is List1_Item0.
        const std::string text = Lookup(section, component.Name() + "_Item" + std::to_string(n));
        if (!text.empty()) setItem(n, text);
    }
}

void TranslateComponent(TComponent& c, const std::string& section)
{
    for (const std::string& property : TranslatedProperties(c.ClassType())) TranslateProperty(c, property, section);
    // The casts below hold because each kind is returned only for descendants of the class cast
    // to.
    switch (TranslatedItems(c.ClassType())) {
    case TTranslatedItems::TreeNodes: {
        auto& tree = static_cast<TTreeView&>(c);
        TranslateItems(c, tree.Items().Count(), section, [&tree](int n, const std::string& text) {
            if (TTreeNode* node = tree.Items().Item(n)) node->SetText(text);
        });
        break;
    }
    case TTranslatedItems::Strings: {
        TStrings& items = *static_cast<TCustomListBox&>(c).Items();
        TranslateItems(c, items.Count(), section, [&items](int n, const std::string& text) { items.Put(n, text); });
        break;
    }
    case TTranslatedItems::None:
        break;
    }
}

void Walk(TComponent& owner, const std::string& section)
{
    const int count = owner.ComponentCount();
    // The count taken beforehand bounds the walk if a setter adds components; the live count keeps
    // the index valid if one removes some.
    for (int i = 0; i < count && i < owner.ComponentCount(); ++i) {
        TComponent* c = owner.Components(i);
        // One component's failure (a setter that raises) must not stop the
        // form from opening, nor the rest of the walk.
        try {
            TranslateComponent(*c, section);
        } catch (...) {
        }
        if (c->ComponentCount() > 0) Walk(*c, section);
    }
}

}  // namespace

// These are candidates by class; TranslateProperty skips those the component does not publish.
std::vector<std::string> TranslatedProperties(TClass cls)
{
    auto is = [cls](const TClassInfo& kind) { return cls->InheritsFrom(&kind); };
    std::vector<std::string> properties;
    if (is(TCustomLabel::StaticClass()) || is(TButtonControl::StaticClass()) || is(TMenuItem::StaticClass()) ||
        is(TCustomForm::StaticClass()) || is(TCustomPanel::StaticClass()))
        properties.push_back("Caption");
    if (is(TCustomEdit::StaticClass())) properties.push_back("Text");
    if (is(TControl::StaticClass()) || is(TMenuItem::StaticClass())) properties.push_back("Hint");
    if (is(TStatusBar::StaticClass())) properties.push_back("SimpleText");
    return properties;
}

TTranslatedItems TranslatedItems(TClass cls)
{
    if (cls->InheritsFrom(&TTreeView::StaticClass())) return TTranslatedItems::TreeNodes;
    // List boxes and combo boxes keep their items alike.
    if (cls->InheritsFrom(&TCustomListBox::StaticClass())) return TTranslatedItems::Strings;
    return TTranslatedItems::None;
}

const TClassInfo& TInterForm::StaticClass()
{
    static const TClassInfo info = TClassDecl<TInterForm>("TInterForm");
    return info;
}

TInterForm::TInterForm(TComponent* owner) : TkCustomForm(owner)
{
    RegisterForm(this);
}

TInterForm::~TInterForm() { UnregisterForm(this); }

void TInterForm::Loaded()
{
    TkCustomForm::Loaded();
    if (translateOnLoad_) TranslateForm();
}

void TInterForm::TranslateForm()
{
    // The section is the name up to its first underscore, or all of it without one: Main_2 reads
    // section Main.
    sectionName_ = Name().substr(0, Name().find('_'));
    Walk(*this, sectionName_);
}

const TMemIniFile* LanguageFile() { return languageFile.get(); }

// A path with no file drops the one loaded before. A pointer from LanguageFile lasts only until
// the next load or unload.
void LoadLanguageFile(const std::string& path)
{
    languageFile = FileExists(path) ? TMemIniFile::Load(path) : nullptr;
}

void UnloadLanguageFile() { languageFile.reset(); }

void InternationalInitialization() { LoadLanguageFile(ChangeFileExt(ProgramPath(), ".lng")); }

void InternationalFinalization() { UnloadLanguageFile(); }
