/*
 * Copies the texts of a child's children into owned entries and publishes one entry at a time as
 * attributes. initChilds fills the list, and until then stepping does nothing; it ends by calling
 * step, as both selection events do, so publishing happens in that one method.
 */
#include "UI/Controls/CPluginInfoList.h"

namespace zel {

CPluginInfoList::CPluginInfoList() = default;

CPluginInfoList::~CPluginInfoList()
{
    clearEntries();
}

void CPluginInfoList::clearEntries()
{
    for (CEntry* entry : entries_)
        delete entry;
    entries_.clear();
}

CError* CPluginInfoList::initChilds()
{
    if (CError* err = CView::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    CObject* plugins = nullptr;
    if (CError* err = findObjectChecked(plugins, CString(".plugins")))
        return CError::add(err, ZEL_HERE, getFullName());
    clearEntries();
    // Starting at -1 lets step(1) land on entry 0, so the first entry is published by the same
    // code as later ones.
    current_ = -1;
    for (CObject* child : plugins->getChildren()) {
        auto* entry = new CEntry();
        entry->text = child->getAttrString(CString("text"));
        entry->title = child->getAttrString(CString("title"));
        entry->url = child->getAttrString(CString("url"));
        entries_.add(entry);
    }
    if (entries_.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CPluginInfoList_initChilds_NoPlugins No plugins on the plugin info list.");
    if (CError* err = step(1))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CPluginInfoList::step(int32_t delta)
{
    const int32_t count = entries_.count();
    if (count == 0)
        return nullptr;
    int32_t index = current_ + delta;
    // Passing an end lands on the opposite end, not on a remainder: with 3 entries, step(1) from 2
    // gives 0 and step(-1) from 0 gives 2.
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
    current_ = index;
    const CEntry& entry = *entries_[index];
    const struct {
        const char* name;
        const CString& value;
    } fields[] = {{"current-text", entry.text}, {"current-title", entry.title}, {"current-url", entry.url}};
    for (const auto& field : fields)
        if (CError* err = setAttribute(CString(field.name), field.value))
            return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CPluginInfoList::onSelNext()
{
    return step(1);
}

CError* CPluginInfoList::onSelPrev()
{
    return step(-1);
}

} // namespace zel
