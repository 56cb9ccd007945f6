/*
 * Instantiates the two maps the header declares extern, giving their users one shared copy.
 */
#include "Core/CClassInfo.h"

namespace zel {

template class CTreeMap<CString, CAttrSetter>;
template class CTreeMap<CString, CEventEntry>;

} // namespace zel
