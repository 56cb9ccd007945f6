#pragma once
// The record of a run-time template, owned by its holder object: the class
// tag to instantiate. The body of the template (its attributes and children
// in compiled form) and the reference to the string table of the product
// data it came from belong here too; they come with the compiled-data reader.

#include "Core/CMemPool.h"
#include "Core/CString.h"

namespace zel {

class CTemplateRecord : public CZelMemAllocator {
public:
    CString classTag;
};

} // namespace zel
