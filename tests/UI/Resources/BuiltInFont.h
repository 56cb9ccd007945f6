#pragma once
// A font object "shared::<name>" holding one built-in font of the product
// (resources "../../../Gfx/Fonts/<file>") as its regular style, loaded as
// the product's shared tree loads its fonts.

#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "UI/Resources/CFontObject.h"
#include "support/ZelTest.h"

#include "ProductResources.h"

#include <gtest/gtest.h>

#include <string>

namespace zel::test {

// Null (and a failed expectation) when the font does not load.
inline CFontObject* makeBuiltInFont(CObject* shared, const char* name, const char* file)
{
    CResourceDirectory::registerDirectory(zelProductResources);
    CObject* font = nullptr;
    EXPECT_OK(shared->addChild(&font, CString(CFontObject::kTag), CString(name), false));
    if (font == nullptr)
        return nullptr;
    EXPECT_OK(font->init());
    EXPECT_OK(font->postInit());
    CObject* regular = nullptr;
    EXPECT_OK(font->addChild(&regular, CString("core:object"), CString("regular"), false));
    if (regular == nullptr)
        return nullptr;
    regular->setAttribute(CString(CFontObject::kStyleAttr), CString("true"), false);
    regular->setAttribute(CString(CFontObject::kFileAttr),
                          CString::fromUtf8(std::string("../../../Gfx/Fonts/") + file), false);
    EXPECT_OK(regular->init());
    EXPECT_OK(regular->postInit());
    EXPECT_OK(regular->initChilds());
    EXPECT_OK(font->initChilds());
    auto* object = static_cast<CFontObject*>(font);
    EXPECT_NE(object->getFont(CFontObject::Style::kRegular), nullptr) << file;
    return object;
}

} // namespace zel::test
