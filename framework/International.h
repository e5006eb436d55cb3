// Translatable forms: once a form has loaded, the texts of its components
// are replaced by entries of the language file beside the program (the
// program's path with the extension ".lng"), read once at start-up.
//
// Texts in form resources may carry a marker: "-" is never translated; a
// leading "." marks a shared text, looked up in the section "Global" first
// and shown without the "." when untranslated; a leading "_" is never looked
// up and is shown without the "_".
#pragma once

#include <string>
#include <vector>

#include "framework/CustomForm.h"
#include "platform/IniFiles.h"

class TInterForm : public TkCustomForm {
    BP_CLASS(TInterForm, TkCustomForm)
public:
    // Marks the form for translation and registers it.
    explicit TInterForm(TComponent* owner);
    ~TInterForm() override;

    // The base form's Loaded, then TranslateForm when marked.
    void Loaded() override;
    // Translates every component the form owns from the form's section: its
    // Name up to the first "_" (Options_2 reads section Options).
    virtual void TranslateForm();
    const std::string& SectionName() const { return sectionName_; }

protected:
    bool translateOnLoad_ = true;

private:
    std::string sectionName_;
};

// What the translation of a form looks up for a component of a class: its
// translated properties, in order, and whether it has list items
// (<Name>_Item<n>) and where they are kept.
std::vector<std::string> TranslatedProperties(TClass cls);
enum class TTranslatedItems { None, TreeNodes, Strings };
TTranslatedItems TranslatedItems(TClass cls);

// The language file, or null when the program has none.
const TMemIniFile* LanguageFile();
// Loads the language file from a path (no file, or one that is refused,
// leaves none loaded); UnloadLanguageFile releases it.
void LoadLanguageFile(const std::string& path);
void UnloadLanguageFile();

void InternationalInitialization();
void InternationalFinalization();
