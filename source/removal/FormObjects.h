#pragma once
// The objects that the properties of one form text belong to, read with the
// form reader as far as a rule by class needs them: each object's class, as
// its header names it, and what the form's own object is by its shape.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace strakel {

// What the form's own object is. Its header names the project's own class
// (`object DataModule1: TDataModule1`), never the library's one it derives
// from, and the text does not say which that is; so a data module and a
// frame are told by the properties their designers write for them alone.
enum class ObjectKind {
    Other,       // anything else, also where the shape cannot be told
    DataModule,  // holds Height and Width and no property but those a data module is written with
    Frame,       // not a data module, and holds DesignLeft or DesignTop (a frame's place in the designer)
};

struct FormObject {
    std::string_view Class;  // as the header spells it
    std::size_t Depth = 0;   // 0 for the form's own object
    ObjectKind Kind = ObjectKind::Other;
};

// Whether a rule's class takes `object`: the class its header names, in
// any letter case; with a last "*", any class that begins with the rest;
// and TDataModule and TFrame, the library's classes, also an object of
// that kind.
bool ClassTakes(std::string_view ruleClass, const FormObject& object);

class FormObjects {
public:
    // The text must outlive this.
    explicit FormObjects(std::string_view text) : text_(text) {}

    // The object of the property whose name begins at `name`, a position
    // in the text; nothing where no property begins there, where the text
    // does not read as a form up to it, or where it is one of a collection
    // item (an object of its own, whose class the text does not name: the
    // reader hands it on with its holder's). The kind is Other where the
    // text does not read to the end of the object's own properties.
    //
    // The text is read from its start up to there at the first question,
    // and whole at the first that lies further on: a file with a rule's
    // name near its start costs little more than those lines.
    std::optional<FormObject> OfPropertyAt(const char* name);

private:
    struct Entry {
        std::size_t Offset = 0;  // of the property's name
        std::size_t Object = 0;  // into objects_
        bool InItem = false;     // a property of a collection item
    };
    struct Seen {
        FormObject Object;
        bool OnlyDataModuleNames = true;
        bool Height = false;
        bool Width = false;
        bool DesignPosition = false;
        bool Complete = false;  // all its own properties were read
    };

    // Reads the text from its start: up to the first object that begins
    // after `target`'s own, or (with no target) whole.
    void Read(const char* target);
    void Take(std::string_view name, Seen& seen) const;
    static ObjectKind KindOf(const Seen& seen);

    std::string_view text_;
    std::vector<Entry> entries_;  // ascending by Offset
    std::vector<Seen> objects_;
    std::size_t known_ = 0;  // a name that begins before this is among entries_ or none
    bool readWhole_ = false;
};

}  // namespace strakel
