#pragma once
// The text view tests: the view-behaviour fixture (tests/UI/Views) with text
// views made under its main view as product data makes them, their static
// children added before their stages run, and the list sources they read.

#include "Graphics/CFont.h"
#include "UI/Params/CDynListObject.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Params/CValueList.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/ViewBehaviourFixture.h"
#include "support/GlyphImages.h"
#include "support/TestFont.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zel::test {

// A dynamic list whose top list is `items`; item 1 opens the sub-list 1
// ("sub a", "sub b") and item 2 is flagged not available.
class CTestTextDynList : public CDynListObject {
public:
    static constexpr char kTag[] = "test:text-dyn-list";
    static CObject* create() { return new CTestTextDynList(); }

    int32_t getSubListId(int32_t list, int32_t item) override
    {
        if (list == kNoList)
            return 0;
        return list == 0 && item == 1 ? 1 : kNoList;
    }
    void getItems(int32_t list, CStringArray& texts) override
    {
        if (list == 1) {
            texts.add(CString("sub a"));
            texts.add(CString("sub b"));
            return;
        }
        for (int32_t i = 0; i < int32_t(items.size()); ++i) {
            texts.add(CString(items[i].c_str()));
            if (i == 2)
                itemRecord(list, i).unavailable = true;
        }
    }
    int32_t getCurrentItem(int32_t) override { return current; }

    std::vector<std::string> items{"zero", "one", "two"};
    int32_t current = kNoItem;
};

// Loads the compiled fixture tree `file` onto `target`; the tree's bytes
// stay in `bytes`, which must live as long as the loaded objects.
inline void loadFixtureTree(CObject* target, const char* file, std::string& bytes)
{
    std::ifstream in(std::string(ZEL_TEST_TREES) + "/" + file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    ASSERT_OK(CObject::loadCompiledData(target, CString(file), reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size(), false, false));
}

// The raw texts of the view's paragraphs.
inline std::vector<std::string> paragraphTexts(CTextView* view)
{
    std::vector<std::string> texts;
    CTextWrapper* wrapper = view->getWrapper();
    for (int32_t i = 0; i < wrapper->getParagraphCount(); ++i)
        texts.push_back(str(wrapper->getParagraph(i).rawText));
    return texts;
}

inline const CCreatorRecord kTextViewClasses[] = {
    {"content", &CObject::createPlain, &CObject::bindClass},
    {CFontObject::kTag, &CFontObject::create, &CFontObject::bindClass},
    {CImageSetObject::kTag, &CImageSetObject::create, &CImageSetObject::bindClass},
    {CTestTextDynList::kTag, &CTestTextDynList::create, &CObject::bindClass},
    {CTextView::kTag, &CTextView::create, &CTextView::bindClass},
    {"ui:textview-br", &CObject::createPlain, &CObject::bindClass},
    {"ui:textview-p", &CObject::createPlain, &CObject::bindClass},
};

// A static child of a text view: tag, attribute and value, children.
struct TextChild {
    const char* tag;
    const char* attr;
    const char* value;
    std::vector<TextChild> children;
};

using AttrList = std::vector<std::pair<const char*, const char*>>;

class TextViewTest : public ViewBehaviourTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kTextViewClasses);
        ViewBehaviourTest::SetUp();
        // The edit box template, visible from every object through the
        // shared object.
        ASSERT_NO_FATAL_FAILURE(loadFixtureTree(sharedObject, "TextView.xml", templateBytes));
    }

    // A text view under the main view with its attributes and static
    // children; its stages run. The error of a stage in `error`.
    CTextView* textView(const char* name, const AttrList& attrs, const std::vector<TextChild>& children = {},
                        CError** error = nullptr)
    {
        CAttrMap pending;
        for (const auto& [key, value] : attrs)
            pending.get(key).setText(value);
        CObject* made = nullptr;
        EXPECT_OK(main->addChild(&made, CString(CTextView::kTag), CString(name), false));
        addChildren(made, children);
        made->setPendingAttributes(&pending);
        CError* err = made->init();
        if (err == nullptr)
            err = made->postInit();
        if (err == nullptr)
            err = made->initChilds();
        made->setPendingAttributes(nullptr);
        if (error != nullptr)
            *error = err;
        else
            EXPECT_OK(err);
        return dynamic_cast<CTextView*>(made);
    }
    // A value list under "ui" with these items.
    CValueList* valueList(const char* name, std::vector<std::string> items)
    {
        auto* list = dynamic_cast<CValueList*>(make(ui(), CValueList::kTag, name, {}));
        EXPECT_NE(list, nullptr);
        setItems(list, items);
        return list;
    }
    static void setItems(CValueList* list, const std::vector<std::string>& items)
    {
        CStringArray texts;
        for (const std::string& item : items)
            texts.add(CString(item.c_str()));
        EXPECT_OK(list->setValues(texts));
    }
    // The font "ui.font" of `fillTestFont`.
    void makeFont()
    {
        auto* object = dynamic_cast<CFontObject*>(make(ui(), CFontObject::kTag, "font", {}));
        ASSERT_NE(object, nullptr);
        fillTestFont(*object);
    }
    // The main window at a visual scale.
    void setScale(double scale)
    {
        ASSERT_OK(root->setAttributeDouble(CString("VisualScale"), scale));
        ASSERT_OK(recorder->updateScale(false));
    }
    static std::vector<std::string> paragraphs(CTextView* view) { return paragraphTexts(view); }

    std::string templateBytes;

private:
    void addChildren(CObject* parent, const std::vector<TextChild>& children)
    {
        int32_t n = 0;
        for (const TextChild& spec : children) {
            CObject* child = nullptr;
            const std::string name = "c" + std::to_string(n++);
            EXPECT_OK(parent->addChild(&child, CString(spec.tag), CString(name.c_str()), false));
            if (spec.attr != nullptr) {
                EXPECT_OK(child->setAttribute(CString(spec.attr), CString(spec.value), false));
            }
            addChildren(child, spec.children);
        }
    }
};

} // namespace zel::test
