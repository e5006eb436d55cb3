#include "framework/LanguageTemplate.h"

#include <map>

#include "base/FormStream.h"
#include "base/NameIndex.h"
#include "framework/International.h"

namespace {

// One section of the template as it is written: "[name]", a line per key in
// the order first added, and an empty line. A key that differs from an
// earlier one in letter case only is the same key, as the language file's
// reader sees it; the index finds earlier keys where they stand in the text.
class TSection {
public:
    explicit TSection(std::string_view name) : text_("[")
    {
        text_.append(name).append("]\n");
    }
    TSection(const TSection&) = delete;
    TSection& operator=(const TSection&) = delete;

    // A key about to be added: see TNameIndex::Prefetch.
    void Expect(std::string_view key) const { index_.Prefetch(key); }

    void Add(std::string_view key, std::string_view value)
    {
        if (!index_.TryInsert(key, uint32_t(keys_.size()))) return;
        keys_.push_back({text_.size(), key.size()});
        text_.append(key).append(1, '=').append(value).append(1, '\n');
    }
    // The finished section; the section is done with.
    std::string Finish() { return std::move(text_.append(1, '\n')); }

private:
    struct TKeySpan {
        size_t offset, length;
    };
    struct KeyOf {
        const TSection* section;
        std::string_view operator()(uint32_t key) const
        {
            const TKeySpan span = section->keys_[key];
            return std::string_view(section->text_).substr(span.offset, span.length);
        }
    };
    std::string text_;
    std::vector<TKeySpan> keys_;  // in the order added; the index holds their numbers
    TNameIndex<uint32_t, KeyOf> index_{KeyOf{this}};
};

// The stored texts of one component: string properties and string lists.
struct TStoredTexts {
    std::map<std::string, std::string> strings;
    std::map<std::string, std::vector<std::string>> lists;
};

bool IsString(TValueType type)
{
    return type == TValueType::vaString || type == TValueType::vaLString || type == TValueType::vaWString ||
           type == TValueType::vaUTF8String;
}

TStoredTexts ReadTexts(TFormInput& in)
{
    TStoredTexts texts;
    while (!in.EndOfList()) {
        const std::string name = UpperCase(in.ReadPropName());
        const TValueType type = in.PeekValue();
        if (IsString(type)) {
            texts.strings[name] = in.ReadString();
        } else if (type == TValueType::vaList) {
            in.ReadValue();
            std::vector<std::string> items;
            bool allStrings = true;
            while (!in.EndOfList()) {
                if (IsString(in.PeekValue())) items.push_back(in.ReadString());
                else {
                    allStrings = false;
                    in.SkipValue();
                }
            }
            in.ReadListEnd();
            if (allStrings) texts.lists[name] = std::move(items);
        } else {
            in.SkipValue();
        }
    }
    in.ReadListEnd();
    return texts;
}

void AddComponentKeys(const TComponentHeader& header, TClass cls, const std::vector<std::string>& properties,
                      const TStoredTexts& texts, TSection& section, TSection& global)
{
    if (!cls || header.Name.empty()) return;
    for (const std::string& property : properties) {
        const auto found = texts.strings.find(UpperCase(property));
        const std::string value = found == texts.strings.end() ? std::string() : found->second;
        if (value == "-" || (!value.empty() && value.front() == '_')) continue;
        if (!value.empty() && value.front() == '.') {
            std::string base = header.Name;
            while (!base.empty() && base.back() >= '0' && base.back() <= '9') base.pop_back();
            if (base.empty()) continue;
            global.Add(base + "_" + property, value.substr(1));
            section.Add(header.Name + "_" + property, value.substr(1));
        } else {
            section.Add(header.Name + "_" + property, value);
        }
    }
    if (TranslatedItems(cls) == TTranslatedItems::Strings) {
        const auto items = texts.lists.find("ITEMS.STRINGS");
        if (items == texts.lists.end()) return;
        for (size_t n = 0; n < items->second.size(); ++n)
            section.Add(header.Name + "_Item" + std::to_string(n), items->second[n]);
    }
}

void ReadChildren(TFormInput& in, TSection& section, TSection& global, int depth)
{
    if (depth > kMaxNestingDepth) in.Fail("Components nested too deeply");
    while (!in.EndOfList()) {
        const TComponentHeader header = in.ReadComponentHeader();
        const TClass cls = FindClass(header.ClassName);
        const std::vector<std::string> properties = cls ? TranslatedProperties(cls) : std::vector<std::string>();
        // In a large form the keys' places in the index are far apart in
        // memory: have them fetched while the component's texts are read.
        for (const std::string& property : properties) section.Expect(header.Name + "_" + property);
        AddComponentKeys(header, cls, properties, ReadTexts(in), section, global);
        ReadChildren(in, section, global, depth + 1);
    }
    in.ReadListEnd();
}

}  // namespace

std::string LanguageFileTemplate(const std::vector<TResource>& resources)
{
    TSection global("Global");
    std::string sections;  // the forms' own, after Global
    for (const TResource& resource : resources) {
        if (!SameText(resource.Type, "RCDATA") || resource.Size < 4 ||
            std::string_view(reinterpret_cast<const char*>(resource.Data), 4) != "TPF0")
            continue;
        TFormInput in(resource.Data, resource.Size);
        in.ReadSignature();
        const TComponentHeader root = in.ReadComponentHeader();
        ReadTexts(in);  // the form's own caption is not translated
        TSection section(root.Name.substr(0, root.Name.find('_')));
        ReadChildren(in, section, global, 1);
        sections += section.Finish();
    }
    return global.Finish() + sections;
}
