#include "base/WidgetSet.h"

#include "base/SysUtils.h"

namespace {

TWidgetSet* current = nullptr;

struct TPeerKindEntry {
    std::string Name;
    TWidgetClass Widget;
};

// Indexed by TPeerKind: the class library's kinds first, in their order.
std::vector<TPeerKindEntry>& PeerKinds()
{
    static std::vector<TPeerKindEntry> kinds = {
        {"Form", TWidgetClass::Form},         {"Label", TWidgetClass::Label},
        {"Button", TWidgetClass::Button},     {"CheckBox", TWidgetClass::CheckBox},
        {"Edit", TWidgetClass::Edit},         {"Memo", TWidgetClass::Memo},
        {"Panel", TWidgetClass::Panel},       {"StatusBar", TWidgetClass::StatusBar},
        {"ListBox", TWidgetClass::ListBox},   {"ComboBox", TWidgetClass::ComboBox},
        {"TreeView", TWidgetClass::TreeView},
    };
    return kinds;
}

}  // namespace

TWidgetSet* WidgetSet() { return current; }
void SetWidgetSet(TWidgetSet* widgetSet) { current = widgetSet; }

TPeerKind RegisterPeerKind(std::string_view name, TWidgetClass widget)
{
    auto& kinds = PeerKinds();
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i].Name != name) continue;
        if (kinds[i].Widget != widget)
            throw Exception("Peer kind " + std::string(name) + " is registered as another widget");
        return TPeerKind(i);
    }
    kinds.push_back({std::string(name), widget});
    return TPeerKind(kinds.size() - 1);
}

TWidgetClass WidgetClassOf(TPeerKind kind) { return PeerKinds().at(size_t(kind)).Widget; }
const std::string& PeerKindName(TPeerKind kind) { return PeerKinds().at(size_t(kind)).Name; }
