#pragma once
// Main thread only (the editor's).
//
// The items of the colour editor's list of a palette, in the palette's
// child order: per colour with an editable feature (b, c, o, t) its swatch,
// title and, after ";", its name as the item's value; per "core:object"
// child with a "title" a heading that cannot be selected. The markup is the
// inline markup of the text views.

namespace zel {

class CObject;
class CStringArray;

class CPaletteColorList {
public:
    static void collect(CObject& palette, CStringArray& items);
};

} // namespace zel
