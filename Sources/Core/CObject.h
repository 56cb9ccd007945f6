#pragma once
// The framework object: everything built from product data is a tree of
// CObjects. A parent creates a child by tag and name (`addChild`), the class
// registry or a run-time template decides the class, and the child is then
// configured in fixed stages: `init` (attributes), `postInit` (deferred
// attribute handlers, template children), `initChilds`. A parent owns its
// children; `destroy` removes an object with its subtree.
//
// An object has no name field: its unique name lives in its parent's name
// index and at the end of its attribute "full-name" (the dotted path of unique
// names from the root; roots carry none).

#include "Core/CArray.h"
#include "Core/CAttrValue.h"
#include "Core/CCheckedObject.h"
#include "Core/CClassInfo.h"
#include "Core/CClassRegistry.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>
#include <pthread.h>

namespace zel {

class CNotifyServer;
class CObjectEventBridge;
class CInputStream;
class CStringTable;
class CTemplateRecord;
struct CDataCursor;

class CObject : public CCheckedObject, public CZelMemAllocator {
public:
    static constexpr uint32_t kNoObjectId = 0xFFFFFFFFu;

    // How far an object's initialisation has come (`getStage`).
    static constexpr uint32_t kStageCreated = 0;             // no stage ran yet
    static constexpr uint32_t kStageInitialised = 1;         // `init`: attributes applied
    static constexpr uint32_t kStagePostInitialised = 2;     // `postInit`: deferred handlers ran
    static constexpr uint32_t kStageChildrenInitialised = 3; // `initChilds` ran
    static constexpr uint32_t kStageLoaded = 4;              // complete with its subtree: read from compiled
                                                             // data, or made from a template by createChild

    // How `readElement` reads an element.
    struct CReadOptions {
        // The bytes live as long as the process: template bodies stay where
        // they lie instead of being copied.
        bool inPlace = false;
        // Run the object's own three stages around its children.
        bool runInit = false;
        // The element starts with a class word (a tree's root, a template body).
        bool skipClassWord = false;
        bool skipAttributes = false;
        bool skipChildren = false;
    };

    // Sender full name -> event name -> the class event entry of the handler.
    using CListenEvents = CTreeMap<CString, CEventEntry>;
    using CListenMap = CTreeMap<CString, CListenEvents>;
    // Base name -> index -> child (not owning).
    using CNameSlots = CTreeMap<int32_t, CObject*>;
    using CNameIndex = CTreeMap<CString, CNameSlots>;
    // Watching object -> (source attribute of this object -> destination
    // attribute of the watcher); an empty inner map means every attribute.
    using CWatchPairs = CTreeMap<CString, CString>;
    using CWatchers = CTreeMap<CObject*, CWatchPairs>;
    // Objects this object watches (the value is unused).
    using CWatched = CTreeMap<CObject*, uint32_t>;

    // The thread context of an object: the nearest object up the parent chain
    // that starts an event context of its own.
    struct CEventContext {
        CObject* object = nullptr;
        pthread_t thread{};
        CObjectEventBridge* bridge = nullptr;
    };

    CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // --- virtual operations, in this order (derived classes append theirs)
    ~CObject() override;
    // Stage 1: the template's attributes, then the pending attributes.
    virtual CError* init();
    // Stage 2: the deferred attribute handlers, then the template's children.
    virtual CError* postInit();
    // Stage 3: the children are complete.
    virtual CError* initChilds();
    // A child was attached and named; none of its attributes is applied yet.
    virtual CError* onChildAdded(CObject* child);
    // Forgets a child: children array, name index, templates.
    virtual void removeChild(CObject* child);
    // First step of destruction: drops every registration of the object.
    virtual void uninit();
    virtual void detachFromParent();
    // A value pushed to this object by a live binding or a scheme.
    virtual CError* assignAttribute(CObject* source, const CString& name, CAttrValue& value);
    // Handler of "release-child-bridged": destroys the child named "sender".
    virtual CError* onReleaseChildBridged(CAttrMap& args);

    // --- creation and destruction
    // Creates, attaches and names a child (no stage of it runs here). With
    // useTemplates, a run-time template named `tag` visible from this object
    // supplies the class.
    CError* addChild(CObject** child, const CString& tag, const CString& name, bool useTemplates);
    // uninit, the children last to first, detach from the parent, delete.
    // A null object is ignored.
    static void destroy(CObject* object);
    // Turns a freshly constructed plain object into the root of a tree.
    void makeRoot(CNotifyServer* server);
    // Sets the notify server and takes a fresh object id from it.
    void setNotifyServer(CNotifyServer* server);
    uint32_t getNotifyServerId() const;
    // Asks the parent to destroy this object later, on the parent's thread.
    void releaseBridged();

    // --- class registry
    // The base binding: the event "release-child-bridged".
    static void bindClass(CClassInfo& info);
    static CError* registerCreator(const CString& tag, CCreateFunc create, CClassInfo* info);
    static CObject* createPlain();

    // --- the shared object (the process-wide root built from the shared
    // product data); null until the start-up publishes it
    static CObject* getSharedObject();
    static void setSharedObject(CObject* object);

    // --- attributes
    // Sets from text (references expanded, type detected). runHandler: the
    // class's handler runs at once; clear: it waits for postInit. Ignored on
    // a read-only object and for an empty name.
    CError* setAttribute(const CString& name, const CString& text, bool runHandler = true);
    // Sets from a copy of another value.
    CError* setAttributeValue(const CString& name, const CAttrValue& value, bool runHandler = true);
    CError* setAttributeInt(const CString& name, int32_t value, bool runHandler = true);
    CError* setAttributeDouble(const CString& name, double value, bool runHandler = true);
    CError* setAttributePtr(const CString& name, void* value, bool runHandler = true);
    // Readers of this object's own attributes; an absent attribute reads as
    // the default and is not created.
    bool getAttrBool(const CString& name);
    int32_t getAttrInt(const CString& name);
    double getAttrDouble(const CString& name);
    const CString& getAttrString(const CString& name);
    // The opaque value, or null when absent or of another kind.
    void* getAttrPtr(const CString& name) const;
    CAttrValue* findAttr(const CString& name) const { return attrs_.findValue(name); }
    bool hasAttr(const CString& name) const { return attrs_.contains(name); }
    CAttrMap& getAttributes() { return attrs_; }
    const CAttrMap& getAttributes() const { return attrs_; }

    CError* callAttrHandler(const CString& name, CAttrValue& value, bool runHandler);
    CError* runDeferredAttrHandlers();
    CError* applyAttributes(const CAttrMap& map, bool runDeferred);
    // Expands the reference groups ("{...}") of a text set as attribute
    // `name`, innermost and rightmost first. `expanded` is false when the
    // text holds no complete group (then `out` is untouched). An error when
    // the groups keep expanding (a reference that reproduces itself).
    CError* expandReferences(const CString& name, const CString& text, CString& out, bool& expanded);
    // The text of one non-live group: the attribute `ref` (or `name` when
    // `ref` is empty; "/path [attr]" on another object) of the object, else
    // of its nearest ancestor that has it unless `thisObjectOnly`; else `def`.
    const CString& getReferencedAttr(const CString& ref, const CString& name, const CString& def, bool thisObjectOnly);
    // The text of a live group "object attr" (without its "*"), and the
    // binding that pushes later stores of it into attribute `name`.
    const CString& bindAttrReference(const CString& name, const CString& ref);
    // Pushes a stored value to the objects bound to this attribute. A push
    // that comes back to an attribute whose push is under way is a cycle and
    // fails.
    CError* propagateAttribute(const CString& name, CAttrValue& value);
    // Attaches this object to the scheme object named by the first word and
    // copies its attributes (all, or "src" / "src=dst" for each further word),
    // keeping them in step afterwards.
    CError* processSchemeAttribute(const CString& scheme, bool runHandler);

    // --- names and paths
    const CString& getFullName() const;
    CString getName() const;
    CObject* findObject(const CString& path) const;
    CObject* findChild(const CString& segment) const;
    CString expandPath(const CString& path) const;
    // The full name of the object the path names, or empty.
    void getObjectFullName(const CString& path, CString& out) const;
    bool isBelow(const CString& fullName) const;
    bool isAtOrBelow(const CString& fullName) const;
    void removeFromNameIndex(CObject* child);

    // The run-time class test of the typed operations: true when the object
    // is a T or derives from T.
    template<typename T> static bool isOfClass(CObject* object) { return dynamic_cast<T*>(object) != nullptr; }

    // --- typed lookup (for an init that needs another object of class T;
    // with T = CObject every object qualifies). The failures come back as
    // errors naming the path, its absolute form and this object; nothing is
    // logged. When nothing is found `out` keeps what the caller put there;
    // an object of another class sets it to null.
    template<typename T> CError* findObjectChecked(T*& out, const CString& path)
    {
        CObject* found = findObject(path);
        if (found == nullptr)
            return lookupError(kLookupNotFound, CString::empty(), path);
        out = dynamic_cast<T*>(found);
        return out != nullptr ? nullptr : lookupError(kLookupWrongClass, CString::empty(), path);
    }
    // The object named by this object's own attribute `attr`. An empty or
    // absent attribute gives a null `out`, and an error only when required.
    template<typename T> CError* findObjectByAttr(T*& out, const CString& attr, bool required)
    {
        const CString& name = getAttrString(attr);
        if (name.isEmpty()) {
            out = nullptr;
            return required ? lookupError(kLookupAttrEmpty, attr, name) : nullptr;
        }
        CObject* found = findObject(name);
        if (found == nullptr)
            return lookupError(kLookupNotFound, attr, name);
        out = dynamic_cast<T*>(found);
        return out != nullptr ? nullptr : lookupError(kLookupWrongClass, attr, name);
    }

    // --- run-time templates
    // The nearest holder of that name from this object up to the root, then
    // in the shared object; null when none.
    CObject* findTemplateHolder(const CString& name) const;
    // Enters a child that holds a template record under its short name.
    void registerTemplate(CObject* holder);
    void removeTemplate(const CString& name);
    // Replaces (and frees) the template record this object holds.
    void setTemplateData(CTemplateRecord* record);
    CTemplateRecord* getTemplateData() const { return templateData_; }
    CObject* getTemplateOrigin() const { return templateOrigin_; }
    // Reads the attributes of the template origin, once: the loader calls it
    // before it stores an element's own (which then win over them), init
    // otherwise. The caller adds its location to an error.
    CError* applyTemplateAttributes();
    // Forgets an attribute: its value, a handler still waiting for it and
    // the live bindings that feed it; a later read finds it absent.
    void dropAttribute(const CString& name);
    const CTreeMap<CString, CObject*>& getTemplates() const { return templates_; }
    // Whether a template of that name is visible from this object.
    bool findTemplate(const CString& name) const;
    // Instantiates the template `tag` (or, when none is visible and
    // `mustExist` is clear, the class registered as `tag`) as a new child
    // named `name`, and runs its three stages; it ends loaded, its subtree
    // complete, as one the loader read. Attributes, weakest first:
    // `attributes` (applied before init), the template's, `pending`. Both
    // maps stay the caller's. The typed form also refuses (and destroys) a
    // child that is not a T.
    CError* createChild(CObject** child, const CString& tag, const CString& name, bool mustExist, CAttrMap* pending,
                        CAttrMap* attributes);
    template<typename T>
    CError* createChild(T** child, const CString& tag, const CString& name, bool mustExist, CAttrMap* pending,
                        CAttrMap* attributes)
    {
        CObject* made = nullptr;
        CError* err = createChildChecked(&made, tag, name, mustExist, pending, attributes, &isOfClass<T>);
        *child = static_cast<T*>(made);
        return err;
    }

    // --- compiled product data
    // Loads the compiled tree of a built-in resource (or else the file of
    // that name) into `target`: the root's attributes onto the target, every
    // element below as a child of its tag's class or, for a tag that is no
    // class, of the run-time template of that name visible from its parent
    // (the template's attributes and children first, the element's own over
    // and after them). With runInit clear the target's own three
    // stages are not run (its children run theirs regardless). A built-in
    // tree is read where it lies; a file's is copied as far as it outlives
    // the call (template bodies).
    static CError* loadXMLData(CObject* target, const CString& resourceName, bool runInit);
    // The same from compiled bytes in memory. inPlace: the bytes live as long
    // as the process and are used where they lie. `name` names the tree in
    // the timing line.
    static CError* loadCompiledData(CObject* target, const CString& name, const uint8_t* data, size_t size,
                                    bool inPlace, bool runInit);
    // The string table of a tree read from a stream that does not offer its
    // memory: count, pool size and the pool, copied into the table.
    static CError* readStringTable(CStringTable* table, CInputStream& stream);
    // Reads one element at the cursor onto `object` and moves the cursor past
    // it. Also reads template bodies for init (children skipped) and postInit
    // (attributes skipped).
    static CError* readElement(CObject* object, CDataCursor& cursor, CStringTable* table, const CReadOptions& options);

    // --- events (argument sets are attribute maps)
    // Runs this object's own class handler of that name at once.
    CError* runEvent(const CString& event);
    CError* runEvent(const CString& event, CAttrMap& args);
    CError* raiseEvent(const CString& event, bool bridged = false);
    CError* raiseEvent(const CString& event, CAttrMap& args, bool bridged = false);
    void listenObject(const CString& sender, const CString& event, const CString& handlerName);
    void unlistenObject(const CString& sender, const CString& event);
    // Hands a call of one of this object's handlers to its context's thread.
    void postBridgedEvent(const CString& sender, const CString& handlerName, CAttrMap& args);
    // False when no object up the parent chain starts an event context.
    bool getEventContext(CEventContext& out) const;
    // Makes this object a thread context bound to the calling thread.
    void startEventContext(CObjectEventBridge* bridge);

    // --- tree
    CObject* getParent() const { return parent_; }
    CObject* getRoot() const { return root_; }
    int32_t getChildCount() const { return children_.count(); }
    CObject* getChild(int32_t i) const { return children_[i]; }
    const CArray<CObject*, 8>& getChildren() const { return children_; }
    const CString& getTag() const { return tag_; }
    uint32_t getObjectId() const { return objectId_; }
    CNotifyServer* getNotifyServer() const { return notifyServer_; }
    uint32_t getStage() const { return stage_; }
    void setStage(uint32_t stage) { stage_ = stage; }
    bool isReadOnly() const { return readOnly_ != 0; }
    CAttrMap* getPendingAttributes() const { return pendingAttrs_; }
    void setPendingAttributes(CAttrMap* map) { pendingAttrs_ = map; }
    const CAttrTable* getClassAttrTable() const { return classAttrs_; }
    const CEventTable* getClassEventTable() const { return classEvents_; }
    const CListenMap& getListenMap() const { return listenMap_; }
    CWatchers& getWatchers() { return watchers_; }
    CWatched& getWatched() { return watched_; }

protected:
    // Reads the body of the template origin onto this object: its attributes
    // (attributesPass) or its children. Provided by the compiled-data reader;
    // without it there is no body to read.
    CError* readTemplateBody(bool attributesPass);
    // The tree after its string table: the root element onto the target,
    // then the timing line; releases the loader's reference to the table.
    static CError* loadTree(CObject* target, const CString& name, CStringTable* table, CDataCursor cursor, bool inPlace,
                            bool runInit, uint64_t start);
    CError* createChildChecked(CObject** child, const CString& tag, const CString& name, bool mustExist,
                               CAttrMap* pending, CAttrMap* attributes, bool (*isClass)(CObject*));

    // Writes a line to the debug log, followed by " // " and this object's
    // full name when it has one.
    void logWithName(const char* line) const;

    enum LookupFailure { kLookupNotFound, kLookupWrongClass, kLookupAttrEmpty };
    // The error of a failed typed lookup of `path`; `attr` is empty for a
    // lookup by path and names the attribute for a lookup by attribute.
    CError* lookupError(LookupFailure failure, const CString& attr, const CString& path) const;

private:
    void setClassInfo(const CClassInfo& info);
    // The value to store into, or null when the object is read-only or the
    // name is empty (such a store is ignored).
    CAttrValue* writableValue(const CString& name);
    void registerName(CObject* child, const CString& givenName);
    CError* storeAttribute(const CString& name, CAttrValue& value, bool runHandler);
    // The object of a live binding or scheme: "/" and a path, or the
    // lowest-indexed child of that base name of this object or of its
    // nearest ancestor that has one.
    CObject* findBindingSource(const CString& word) const;

    // Fields in record order.
    const CAttrTable* classAttrs_ = nullptr;
    CAttrMap attrs_;
    CAttrValue* pendingHandlers_ = nullptr;
    CArray<CObject*, 8> children_;
    CObjectEventBridge* eventBridge_ = nullptr;
    const CEventTable* classEvents_ = nullptr;
    uint32_t stage_ = kStageCreated;
    uint8_t readOnly_ = 0;
    CTemplateRecord* templateData_ = nullptr;
    CAttrMap* pendingAttrs_ = nullptr;
    CObject* templateOrigin_ = nullptr;
    uint8_t templateAttrsApplied_ = 0;
    CNameIndex nameIndex_;
    CListenMap listenMap_;
    CNotifyServer* notifyServer_ = nullptr;
    CObject* parent_ = nullptr;
    CObject* root_ = nullptr;
    uint32_t objectId_ = kNoObjectId;
    CString tag_;
    CTreeMap<CString, CObject*> templates_;
    pthread_t owningThread_{};
    uint8_t inheritsContext_ = 1;
    CWatchers watchers_;
    CWatched watched_;
};

} // namespace zel
