#include "packs/crashreport/CrashSettings.h"

#include <algorithm>
#include <charconv>
#include <variant>

namespace {

using TField = std::variant<bool TCrashSettings::*, int TCrashSettings::*, std::string TCrashSettings::*>;

struct TNamedField {
    const char* Name;
    TField Field;
    int Min = 0, Max = 0;  // numbers
};

#define BOOL_FIELD(name) TNamedField{#name, &TCrashSettings::name}
#define TEXT_FIELD(name) TNamedField{#name, &TCrashSettings::name}
#define INT_FIELD(name, min, max) TNamedField{#name, &TCrashSettings::name, min, max}

const TNamedField kFields[] = {
    BOOL_FIELD(Enabled),
    TEXT_FIELD(TitleBar), TEXT_FIELD(ExceptMsg),
    BOOL_FIELD(SendBtnVis), BOOL_FIELD(ShowBtnVis),
    BOOL_FIELD(ContinueBtnVis), BOOL_FIELD(RestartBtnVis), BOOL_FIELD(CloseBtnVis),
    TEXT_FIELD(SendBtnCaption), TEXT_FIELD(ShowBtnCaption), TEXT_FIELD(ContinueBtnCaption), TEXT_FIELD(RestartBtnCaption),
    TEXT_FIELD(CloseBtnCaption), INT_FIELD(FocusedBtn, 0, 4), TEXT_FIELD(OkBtnTxt), TEXT_FIELD(DetailsBtnTxt),
    BOOL_FIELD(AutoSave), BOOL_FIELD(AutoSaveIfNotSent), TEXT_FIELD(BugRepFile), BOOL_FIELD(AppendBugReps),
    INT_FIELD(BugRepFileSize, 0, 1 << 30),
    BOOL_FIELD(PlWaitBox), TEXT_FIELD(PlWaitTitle), TEXT_FIELD(PlWaitText),
    TEXT_FIELD(MailAddr),
    TEXT_FIELD(MailSubj), TEXT_FIELD(MailBody), BOOL_FIELD(AttachBugRep), TEXT_FIELD(AttachBugRepFile),
    TEXT_FIELD(Assistant1), INT_FIELD(ScrShotDepth, 1, 32), TEXT_FIELD(ScrShotFile),
    BOOL_FIELD(ListThreads), BOOL_FIELD(CpuRegs), BOOL_FIELD(StackDump), BOOL_FIELD(ShowDisAsm),
    INT_FIELD(LimitDisAsm, 0, 1000), BOOL_FIELD(ShowRelAddrs), BOOL_FIELD(ShowRelLines), TEXT_FIELD(Plugins),
    BOOL_FIELD(NoDupExcepts), INT_FIELD(DupExceptDef, 0, 10), TEXT_FIELD(F1Classes),
    TEXT_FIELD(SendBoxTitle), TEXT_FIELD(PrepAttMsg), TEXT_FIELD(ConnMsg), TEXT_FIELD(SendMailMsg),
    TEXT_FIELD(SendFailMsg), TEXT_FIELD(ContactNameLabel), TEXT_FIELD(ContactEmailLabel),
    TEXT_FIELD(ContactRememberLabel), TEXT_FIELD(DetailsLabel), TEXT_FIELD(ScrShotLabel), TEXT_FIELD(Version),
};

std::string Escape(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string Unescape(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

}  // namespace

std::string EncodeCrashSettings(const TCrashSettings& settings)
{
    std::string text;
    for (const TNamedField& field : kFields) {
        text += field.Name;
        text += '=';
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(settings.*member)>;
                if constexpr (std::is_same_v<T, bool>) text += settings.*member ? "1" : "0";
                else if constexpr (std::is_same_v<T, int>) text += std::to_string(settings.*member);
                else text += Escape(settings.*member);
            },
            field.Field);
        text += '\n';
    }
    return text;
}

TCrashSettings DecodeCrashSettings(std::string_view text)
{
    TCrashSettings settings;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, equals), value = line.substr(equals + 1);
        const auto known = std::find_if(std::begin(kFields), std::end(kFields),
                                        [&](const TNamedField& field) { return name == field.Name; });
        if (known == std::end(kFields)) continue;
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(settings.*member)>;
                if constexpr (std::is_same_v<T, bool>) {
                    if (value == "0" || value == "1") settings.*member = value == "1";
                } else if constexpr (std::is_same_v<T, int>) {
                    long long number = 0;
                    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
                    if (error == std::errc() && end == value.data() + value.size())
                        settings.*member = int(std::clamp<long long>(number, known->Min, known->Max));
                } else {
                    settings.*member = Unescape(value);
                }
            },
            known->Field);
    }
    return settings;
}

bool IsPlainBoxClass(const TCrashSettings& settings, std::string_view className)
{
    std::string_view list = settings.F1Classes;
    while (!list.empty()) {
        const size_t bar = std::min(list.find('|'), list.size());
        if (!className.empty() && list.substr(0, bar) == className) return true;
        list.remove_prefix(std::min(bar + 1, list.size()));
    }
    return false;
}
