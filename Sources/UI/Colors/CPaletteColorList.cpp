/*
 * Walks a palette's direct children once and turns them into list item texts, appended to whatever
 * the array already holds. Deeper levels are not visited.
 */
#include "UI/Colors/CPaletteColorList.h"

#include "Core/CObject.h"
#include "Core/CStringArray.h"
#include "UI/CListItemText.h"
#include "UI/Colors/CDynamicColor.h"

namespace zel {

namespace {

constexpr char kGroupTag[] = "core:object";

CString colorItem(const CString& name, const CString& title)
{
    // The name serves both as the swatch's colour and as the value: "Panel" titled "Panels" gives
    // "[IMG=is.button#Color:Panel] Panels;Panel".
    CString item("[IMG=is.button#Color:");
    item.append(name);
    item.append("] ");
    item.append(title);
    item.append(";");
    item.append(name);
    return item;
}

CString headingItem(const CString& title)
{
    CString item("[IMG=is.button#Color:Invisible] [B]");
    item.append(title);
    item.append("[/B][IMG=is.button#IconCMD:Invisible]");
    return markListItemNA(item, kMarkListItemNA);
}

} // namespace

void CPaletteColorList::collect(CObject& palette, CStringArray& items)
{
    for (CObject* child : palette.getChildren()) {
        // The type is tested before the tag, so a colour without an editable feature is left out
        // and not tried as a heading.
        if (auto* color = dynamic_cast<CDynamicColor*>(child)) {
            if (color->getFeatures().isEditable())
                items.add(colorItem(color->getColorName(), color->getAttrString("title")));
        } else if (child->getTag() == kGroupTag) {
            const CString& title = child->getAttrString("title");
            if (!title.isEmpty())
                items.add(headingItem(title));
        }
    }
}

} // namespace zel
