#include "FormObjects.h"

#include "FormReader.h"

#include <algorithm>
#include <array>

namespace strakel {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

// Every property a data module is written with, by Delphi (its place and
// size in the designer, OldCreateOrder, the scale it was designed at, the
// class group, its two events, Tag) and by Lazarus (the place as offsets
// or as DesignLeft/DesignTop, PPI). A form holds others besides (its Color
// and Font, its Caption, its client size, and TextHeight next to its
// PixelsPerInch), a frame its TabOrder.
constexpr std::array<std::string_view, 15> kDataModuleNames = {
    "Left",       "Top",        "Height",    "Width",     "OldCreateOrder",   "PixelsPerInch",
    "ClassGroup", "Tag",        "OnCreate",  "OnDestroy", "HorizontalOffset", "VerticalOffset",
    "PPI",        "DesignLeft", "DesignTop",
};

}  // namespace

bool ClassTakes(std::string_view ruleClass, const FormObject& object) {
    if (ruleClass.ends_with('*')) {
        ruleClass.remove_suffix(1);
        return object.Class.size() >= ruleClass.size() &&
               SameLetters(object.Class.substr(0, ruleClass.size()), ruleClass);
    }
    if (SameLetters(object.Class, ruleClass)) return true;
    if (SameLetters(ruleClass, "TDataModule")) return object.Kind == ObjectKind::DataModule;
    if (SameLetters(ruleClass, "TFrame")) return object.Kind == ObjectKind::Frame;
    return false;
}

std::optional<FormObject> FormObjects::OfPropertyAt(const char* name) {
    const std::size_t offset = static_cast<std::size_t>(name - text_.data());
    if (offset >= known_ && !readWhole_) Read(known_ == 0 ? name : nullptr);
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), offset,
                                        [](const Entry& entry, std::size_t at) { return entry.Offset < at; });
    if (found == entries_.end() || found->Offset != offset || found->InItem) return std::nullopt;
    const Seen& seen = objects_[found->Object];
    FormObject object = seen.Object;
    object.Kind = KindOf(seen);
    return object;
}

void FormObjects::Read(const char* target) {
    entries_.clear();
    objects_.clear();
    bool passed = false;
    bool stopped = false;
    const bool whole = ReadFormWhile(text_, [&](const FormProperty& property) {
        // An object's own properties stand together, before its children
        // (the items of a collection belong to the object that holds it):
        // where another object's begin, the one before is complete.
        if (objects_.empty() || objects_.back().Object.Class.data() != property.ObjectClass.data()) {
            if (passed) {
                stopped = true;
                return false;
            }
            if (!objects_.empty()) objects_.back().Complete = true;
            objects_.push_back({{property.ObjectClass, property.ObjectDepth, ObjectKind::Other}});
        }
        const auto offset = static_cast<std::size_t>(property.Name.data() - text_.data());
        // A collection's items are handed on before the property that
        // holds them, and stand after its name.
        for (auto item = entries_.rbegin(); item != entries_.rend() && item->Offset > offset; ++item)
            item->InItem = true;
        entries_.push_back({offset, objects_.size() - 1});
        Take(property.Name, objects_.back());
        if (target != nullptr && property.Name.data() >= target) passed = true;
        return true;
    });
    if (whole && !objects_.empty()) objects_.back().Complete = true;
    if (stopped) {
        // Every property that begins up to the last one handed on was
        // handed on: a later object's all begin after it, and the one
        // stopped at may lie in a collection whose holder was not yet.
        objects_.back().Complete = true;
        known_ = 1 + std::max_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
                         return a.Offset < b.Offset;
                     })->Offset;
    } else {
        // The text was read to its end, or as far as it reads at all.
        readWhole_ = true;
        known_ = text_.size();
    }
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.Offset < b.Offset; });
}

void FormObjects::Take(std::string_view name, Seen& seen) const {
    if (std::none_of(kDataModuleNames.begin(), kDataModuleNames.end(),
                     [&](std::string_view known) { return SameLetters(name, known); }))
        seen.OnlyDataModuleNames = false;
    seen.Height = seen.Height || SameLetters(name, "Height");
    seen.Width = seen.Width || SameLetters(name, "Width");
    seen.DesignPosition = seen.DesignPosition || SameLetters(name, "DesignLeft") || SameLetters(name, "DesignTop");
}

ObjectKind FormObjects::KindOf(const Seen& seen) {
    if (seen.Object.Depth != 0 || !seen.Complete) return ObjectKind::Other;
    if (seen.OnlyDataModuleNames && seen.Height && seen.Width) return ObjectKind::DataModule;
    if (seen.DesignPosition) return ObjectKind::Frame;
    return ObjectKind::Other;
}

}  // namespace strakel
