#pragma once
// The product's editor tree "UserInterface.xml", attached once per suite to
// a real instance (built from the product data, fresh, at its defaults, on
// an empty settings folder whatever the process's earlier tests stored)
// through the shared attach of the plug-in's view, on the headless desktop,
// and painted once. Beside the loaded objects the suite holds the compiled tree as a
// model (CCompiledTree), so that a test can read what the product data
// wrote (references before their expansion, the template bodies) and find
// the object each element became.

#include "Core/CApplication.h"
#include "Core/CCompiledTree.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "ProductResources.h"
#include "MainWindowFixture.h"
#include "ZdrProduct.h"
#include "support/FreshSettingsFolder.h"
#include "support/HeadlessDesktop.h"
#include "support/HeadlessEditor.h"
#include "support/LogCapture.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zel::test {

// One element of the compiled tree with the object it became in the loaded
// tree (null inside template bodies, which are built only on demand).
struct CTreeNode {
    const CCompiledTree::Element* element = nullptr;
    std::string tag;  // the child's tag, or the class tag of a template
    std::string name; // the given name
    const CTreeNode* parent = nullptr;
    CObject* object = nullptr;
    // The template this node is part of ("" in the loaded tree).
    std::string templateName;
    std::vector<std::unique_ptr<CTreeNode>> children;

    // The raw text of an attribute as the product data writes it, or null.
    const std::string* raw(const std::string& attr) const
    {
        for (const CCompiledTree::Attribute& a : element->attributes)
            if (a.name == attr)
                return &a.value;
        return nullptr;
    }
    // Where the node is, for messages: the object's full name, or the
    // template and the names inside it.
    std::string where() const
    {
        if (object != nullptr)
            return object->getFullName().toStdString() + " <" + tag + ">";
        std::string path = name;
        for (const CTreeNode* p = parent; p != nullptr && p->object == nullptr; p = p->parent)
            path = p->name + "." + path;
        return "template " + path + " <" + tag + ">";
    }
};

// An attribute as text, for comparisons.
inline std::string attrText(CObject* object, const char* attr)
{
    return object != nullptr ? object->getAttrString(CString(attr)).toStdString() : "<no object>";
}

// The name an object was given, without the index its parent added.
inline std::string baseName(CObject* object)
{
    const std::string name = object->getName().toStdString();
    return name.substr(0, name.find('#'));
}

inline std::vector<std::string> childNames(CObject* object)
{
    std::vector<std::string> names;
    if (object != nullptr)
        for (CObject* child : object->getChildren())
            names.push_back(child->getName().toStdString());
    return names;
}

class EditorTreeTest : public ::testing::Test {
protected:
    struct CState {
        // Made first and gone last: the instance reads and writes here only.
        FreshSettingsFolder settings{productDefinition().vendor, productDefinition().group,
                                     productDefinition().product};
        HeadlessDesktop desktop;
        std::unique_ptr<CEditorHostInstance> instance;
        std::unique_ptr<HeadlessEditor> editor;
        LogCapture log; // from the attach on: what the tree's load and first paint logged
        CCompiledTree model;
        std::unique_ptr<CTreeNode> root;
    };

    static void SetUpTestSuite()
    {
        CApplication::staticInit(productDefinition());
        // Other suites of the program put fixture trees under the same name.
        CResourceDirectory::registerDirectory(zelProductResources);
        state_ = std::make_unique<CState>();
        CState& s = *state_;
        s.instance = std::make_unique<CEditorHostInstance>();
        ASSERT_OK(s.instance->init());
        s.instance->start();
        s.editor = std::make_unique<HeadlessEditor>(s.desktop, s.instance->getRoot());
        ASSERT_OK(s.editor->attach());
        ASSERT_TRUE(s.editor->attached());
        s.desktop.pumpTicks(2);

        const CResourceBlob* blob = CResourceDirectory::find(CString(CEditorAttach::kTreeName));
        ASSERT_NE(blob, nullptr);
        ASSERT_OK(s.model.read(blob->data, blob->size, CEditorAttach::kTreeName));
        s.root = std::make_unique<CTreeNode>();
        s.root->element = &s.model.root;
        s.root->object = s.editor->uiRoot();
        buildNodes(*s.root);
    }

    static void TearDownTestSuite()
    {
        if (state_ == nullptr)
            return;
        state_->editor.reset();
        state_->desktop.pump();
        state_->instance.reset();
        state_.reset();
    }

    void SetUp() override { ASSERT_TRUE(state_ != nullptr && state_->editor != nullptr && state_->editor->attached()); }

    static CState& state() { return *state_; }
    static CObject* uiRoot() { return state_->editor->uiRoot(); }
    static CObject* instanceRoot() { return state_->instance->getRoot(); }
    static CObject* find(const char* path) { return uiRoot()->findObject(CString(path)); }
    static CTreeNode& rootNode() { return *state_->root; }

    // Every node below `node`, depth first, the node itself first.
    template<typename F> static void walk(const CTreeNode& node, F&& visit)
    {
        visit(node);
        for (const auto& child : node.children)
            walk(*child, visit);
    }

private:
    // The nodes of an element's children; an object child is found in the
    // loaded tree by its given name (the k-th child of a name is 'name#k').
    static void buildNodes(CTreeNode& node)
    {
        std::vector<std::pair<std::string, int>> seen;
        for (const CCompiledTree::Child& child : node.element->children) {
            auto made = std::make_unique<CTreeNode>();
            made->element = &child.element;
            made->parent = &node;
            made->name = child.name;
            made->templateName = node.templateName;
            if (child.element.isTemplate) {
                made->tag = child.element.classTag;
                made->templateName = child.name;
            } else {
                made->tag = child.tag;
            }
            if (node.object != nullptr && !child.element.isTemplate && !child.name.empty()) {
                int index = 0;
                for (auto& [n, count] : seen)
                    if (n == child.name)
                        index = ++count;
                if (index == 0)
                    seen.emplace_back(child.name, 0);
                const std::string segment = index == 0 ? child.name : child.name + "#" + std::to_string(index);
                made->object = node.object->findChild(CString::fromUtf8(segment));
            }
            buildNodes(*made);
            node.children.push_back(std::move(made));
        }
    }

    static inline std::unique_ptr<CState> state_;
};

} // namespace zel::test
