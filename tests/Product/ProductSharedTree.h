#pragma once
// The product's shared object as start-up builds it: the product's creator
// tables registered (once per process; they stay), its built-in resource
// directory registered, and "SharedData.xml" loaded from it into a shared
// object of the test's own, which is published as the process's shared
// object while the fixture lives. The coloration modes' state names come
// from the built-in mode lists, as in the module.

#include "Audio/Params/CAudioParamDef.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "ProductResources.h"
#include "ZdrProduct.h"

#include "support/ClassRegistration.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

namespace zel::test {

class ProductSharedTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            for (const CCreatorRecord* const* t = productDefinition().creatorTables; *t != nullptr; ++t)
                registerMissingClassTable(*t);
            return true;
        }();
        (void)registered;
        CResourceDirectory::registerDirectory(zelProductResources);
        previous_ = CObject::getSharedObject();
        shared = CObject::createPlain();
        shared->makeRoot(nullptr);
        CObject::setSharedObject(shared);
    }
    void TearDown() override
    {
        CObject::setSharedObject(previous_);
        CObject::destroy(shared);
        CResourceDirectory::shutdown();
    }

    CError* load()
    {
        const CResourceBlob* blob = CResourceDirectory::find("SharedData.xml");
        if (blob == nullptr)
            return CError::add(nullptr, ZEL_HERE, CString::empty(), "SharedData.xml is not built in");
        return CObject::loadCompiledData(shared, "SharedData.xml", blob->data, blob->size, true, true);
    }

    // The definition of that full name ("audio.modMain.bypass-enable"), or
    // null.
    const CAudioParamDef* definition(const CString& fullName) const
    {
        return dynamic_cast<const CAudioParamDef*>(shared->findObject(fullName));
    }

    CObject* shared = nullptr;

private:
    CObject* previous_ = nullptr;
};

} // namespace zel::test
