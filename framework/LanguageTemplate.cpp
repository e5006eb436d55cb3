#include "framework/LanguageTemplate.h"

#include <map>

#include "framework/International.h"
#include "platform/base/FormStream.h"
#include "platform/rtl/NameIndex.h"

namespace {

// Keys in the order first added; a key that differs from an earlier one in
// letter case only is the same key, as the language file's reader sees it.
class TKeys {
public:
    using TEntries = std::vector<std::pair<std::string, std::string>>;
    TKeys() = default;
    TKeys(const TKeys&) = delete;
    TKeys& operator=(const TKeys&) = delete;

    void Add(std::string key, std::string value)
    {
        if (index_.Find(key)) return;
        entries_.emplace_back(std::move(key), std::move(value));
        index_.Insert(entries_.size() - 1);
    }
    const TEntries& Entries() const { return entries_; }

private:
    struct KeyOf {
        const TEntries* entries;
        std::string_view operator()(size_t i) const { return (*entries)[i].first; }
    };
    TEntries entries_;
    TNameIndex<size_t, KeyOf> index_{KeyOf{&entries_}};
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

void AddComponentKeys(const TComponentHeader& header, const TStoredTexts& texts, TKeys& section, TKeys& global)
{
    const TClass cls = FindClass(header.ClassName);
    if (!cls || header.Name.empty()) return;
    for (const std::string& property : TranslatedProperties(cls)) {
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

void ReadChildren(TFormInput& in, TKeys& section, TKeys& global, int depth)
{
    if (depth > kMaxNestingDepth) in.Fail("Components nested too deeply");
    while (!in.EndOfList()) {
        const TComponentHeader header = in.ReadComponentHeader();
        AddComponentKeys(header, ReadTexts(in), section, global);
        ReadChildren(in, section, global, depth + 1);
    }
    in.ReadListEnd();
}

void Write(std::string& out, const std::string& name, const TKeys& keys)
{
    out += "[" + name + "]\n";
    for (const auto& [key, value] : keys.Entries()) {
        out += key;
        out += '=';
        out += value;
        out += '\n';
    }
    out += "\n";
}

}  // namespace

std::string LanguageFileTemplate(const std::vector<TResource>& resources)
{
    TKeys global;
    std::string sections;  // the forms' own, after Global
    for (const TResource& resource : resources) {
        if (!SameText(resource.Type, "RCDATA") || resource.Size < 4 ||
            std::string_view(reinterpret_cast<const char*>(resource.Data), 4) != "TPF0")
            continue;
        TFormInput in(resource.Data, resource.Size);
        in.ReadSignature();
        const TComponentHeader root = in.ReadComponentHeader();
        ReadTexts(in);  // the form's own caption is not translated
        TKeys keys;
        ReadChildren(in, keys, global, 1);
        Write(sections, root.Name.substr(0, root.Name.find('_')), keys);
    }
    std::string out;
    Write(out, "Global", global);
    return out + sections;
}
