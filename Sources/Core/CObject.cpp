/*
 * Builds, configures and tears down a tree of objects whose state lives in attribute maps, and
 * finds objects in it by path. addChild wires a child to its parent, root and notify server and
 * names it; init then stores attributes with their handlers held back, postInit runs those
 * handlers before adding template children, and initChilds settles whether the object stays
 * writable. An attribute store passes through reference expansion, the class handler and the push
 * to watching objects, in that order. Names link the parts: the parent's index and the child's
 * "full-name" attribute must agree, because removal finds the index entry through the attribute.
 */
#include "Core/CObject.h"

#include "Core/CLog.h"
#include "Core/CNotifyServer.h"
#include "Core/CTemplateRecord.h"

#include <cstdio>

namespace zel {

namespace {

// Set from outside through setSharedObject and not owned here. While it is null, "shared::" paths
// find nothing and initChilds makes objects read-only.
CObject* gSharedObject = nullptr;

const CString& fullNameKey()
{
    static const CString key("full-name");
    return key;
}

// A given name splits at its first "#" into the base name and the requested
// index (text that does not parse requests 0).
void splitName(const CString& name, CString& base, int32_t& index)
{
    // "item#3" gives base "item" and index 3, "item" gives index 0, and "item#x" also gives index
    // 0. removeFromNameIndex uses the same split to get back to the slot that registerName filled.
    const int32_t hash = name.findChar('#');
    if (hash < 0) {
        base = name;
        index = 0;
        return;
    }
    base = name.substring(0, uint32_t(hash));
    index = name.substring(hash + 1).toInt(0);
}

// The index for a requested index that is taken: one above the highest, not
// the lowest free one (the lowest free one only when nothing is above).
int32_t indexAfterHighest(const CObject::CNameSlots& slots)
{
    // The map must not be empty; registerName calls this only after finding the requested slot
    // taken. With slots 0, 1 and 5 in use, a second request for 1 gets 6.
    const int32_t highest = slots.last()->key;
    if (highest < INT32_MAX)
        return highest + 1;
    // Adding one to INT32_MAX would overflow, so the search restarts from 0: slots 0, 1 and
    // INT32_MAX give 2.
    int32_t i = 0;
    while (slots.contains(i))
        ++i;
    return i;
}

} // namespace

// ---------------------------------------------------------------- life cycle

CObject::CObject() = default;

CObject::~CObject()
{
    // Every object of a tree holds the same server pointer, so the missing parent is what marks
    // the owner. detachFromParent leaves parent_ set, which keeps a destroyed child from deleting
    // the server its tree still uses.
    if (parent_ == nullptr && notifyServer_ != nullptr)
        delete notifyServer_; // a root owns its tree's server
    delete templateData_;
}

// The text is passed as an argument of "%s" and not as the format, so a percent sign in an object
// name or tag is printed as it stands.
void CObject::logWithName(const char* line) const
{
    const CString& fullName = getFullName();
    if (fullName.isEmpty())
        logFormat("%s", line);
    else
        logFormat("%s // %s", line, fullName.narrowCopy().c_str());
}

CObject* CObject::createPlain()
{
    return new CObject();
}

CObject* CObject::getSharedObject()
{
    return gSharedObject;
}

void CObject::setSharedObject(CObject* object)
{
    gSharedObject = object;
}

// Keeps pointers into the class info, which must therefore outlive the object. It also empties the
// list of deferred handlers without clearing the marks on the queued values, so it belongs before
// the first attribute store.
void CObject::setClassInfo(const CClassInfo& info)
{
    classAttrs_ = &info.attrs;
    classEvents_ = &info.events;
    pendingHandlers_ = nullptr;
}

void CObject::makeRoot(CNotifyServer* server)
{
    // Without a parent this object becomes the owner of the server, and with itself as root its
    // absolute paths start here. Both hold even when the server is null; the object then simply
    // has no object id.
    parent_ = nullptr;
    root_ = this;
    pendingAttrs_ = nullptr;
    templateOrigin_ = nullptr;
    setClassInfo(CClassRegistry::instance().baseClassInfo());
    setNotifyServer(server);
    if (server != nullptr)
        server->setRoot(this);
}

void CObject::setNotifyServer(CNotifyServer* server)
{
    notifyServer_ = server;
    // Each call with a server uses up one id, even when the server is the one already set. A
    // previous server is only forgotten, not freed.
    objectId_ = server ? server->takeObjectId() : kNoObjectId;
}

uint32_t CObject::getNotifyServerId() const
{
    // Server ids start at 1, so 0 can stand for no server.
    return notifyServer_ ? notifyServer_->getId() : 0;
}

CError* CObject::addChild(CObject** out, const CString& tag, const CString& name, bool useTemplates)
{
    if (readOnly_)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CObject_addChild_ReadOnly Error adding child to read-only object.");

    // A template may stand in for a class: its holder's record names the class to create, and the
    // holder is remembered below so that init and postInit can read the template body. A holder
    // without a record leaves the tag itself as the class name.
    CObject* holder = useTemplates ? findTemplateHolder(tag) : nullptr;
    const CString& classTag = holder && holder->templateData_ ? holder->templateData_->classTag : tag;

    CClassRegistry& registry = CClassRegistry::instance();
    const CCreator* creator = registry.findCreator(classTag);
    CObject* child = creator ? creator->create() : nullptr;
    if (child != nullptr) {
        child->setClassInfo(*creator->info);
    } else {
        // A creator that returned null is treated like a missing one. Clearing it also makes the
        // tag choice further down keep the tag that was asked for.
        creator = nullptr;
        child = createPlain();
        child->setClassInfo(registry.baseClassInfo());
        // These two tags are expected to have no class of their own, so falling back to a plain
        // object is not worth a log line for them.
        if (classTag != "template" && classTag != "content") {
            char line[1024];
            std::snprintf(line, sizeof line, "Creating CObject '%s' (tag '%s')", name.narrowCopy().c_str(),
                          classTag.narrowCopy().c_str());
            logWithName(line);
        }
    }

    // Parent, server and root must be in place before onChildAdded, since an override may look up
    // paths or register listeners from there.
    child->parent_ = this;
    child->setNotifyServer(notifyServer_);
    child->root_ = root_;
    // For a tag "okButton" whose template names the registered class "button", the child's tag
    // becomes "button". If "button" is not registered, the child is a plain object and keeps
    // "okButton".
    child->tag_ = holder && creator ? classTag : tag;
    child->templateOrigin_ = holder;
    child->pendingAttrs_ = nullptr;
    *out = child;

    // The name is registered before the hook runs, so the hook can already find the child by path
    // and read its full name.
    registerName(child, name);
    children_.add(child);

    // On an error the child stays attached and the out pointer stays set, so the parent still owns
    // it and destroy is the way to get rid of it.
    if (CError* err = onChildAdded(child))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CObject::registerName(CObject* child, const CString& givenName)
{
    CString base;
    int32_t index = 0;
    splitName(givenName, base, index);
    CNameSlots& slots = nameIndex_.findOrInsert(base)->value;
    // Names never clash within a parent: when "item" exists at index 0, a second "item" gets index
    // 1 and is called "item#1". The caller must read the name back to learn what the child was
    // really called.
    if (slots.contains(index))
        index = indexAfterHighest(slots);
    slots[index] = child;

    CString fullName;
    // A root has an empty full name, so its children get no leading dot. Under "main", base "item"
    // with index 2 becomes "main.item#2"; index 0 is left out, giving "main.item".
    if (!getFullName().isEmpty()) {
        fullName = getFullName();
        fullName.appendChar('.');
    }
    fullName.append(base);
    if (index != 0) {
        fullName.appendChar('#');
        fullName.append(CString::fromInt(index));
    }
    // Written straight into the value, past setAttribute, so no handler runs and no reference in
    // the name is expanded.
    child->attrs_.get(fullNameKey()).setText(fullName);
}

CError* CObject::init()
{
    // Template attributes go first so that the pending ones, stored second, overwrite them.
    // Handlers only get queued here, which lets them see the final values when postInit runs them.
    if (CError* err = applyTemplateAttributes())
        return CError::add(err, ZEL_HERE, getFullName());
    if (pendingAttrs_ != nullptr) {
        if (CError* err = applyAttributes(*pendingAttrs_, false))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    // The map belongs to the creator and may be gone after the creation.
    pendingAttrs_ = nullptr;
    stage_ = kStageInitialised;
    return nullptr;
}

CError* CObject::postInit()
{
    // Handlers run before the template's children are read, so those children are created under an
    // object whose attributes have already taken effect.
    if (CError* err = runDeferredAttrHandlers())
        return CError::add(err, ZEL_HERE, getFullName());
    stage_ = kStagePostInitialised;
    if (templateOrigin_ != nullptr) {
        if (CError* err = readTemplateBody(false))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CObject::initChilds()
{
    // Objects that reach this stage before the shared object is published become read-only: later
    // attribute stores are silently ignored and addChild fails. The stage comes last because the
    // earlier ones still need to store attributes and add children.
    readOnly_ = gSharedObject == nullptr ? 1 : 0;
    stage_ = kStageChildrenInitialised;
    return nullptr;
}

CError* CObject::onChildAdded(CObject*)
{
    return nullptr;
}

void CObject::destroy(CObject* object)
{
    if (object == nullptr)
        return;
    // Virtual calls that need the complete object have to happen before delete, which is why
    // objects are removed through this function. At this point the children, the name and the
    // parent are all still there.
    object->uninit();
    // Each child takes itself out of the array while it goes, hence the copy.
    const CArray<CObject*, 8> children(object->children_);
    for (int32_t i = children.count() - 1; i >= 0; --i)
        destroy(children[i]);
    // Must come before delete: the parent finds the index entry through the child's "full-name"
    // attribute, which dies with the object.
    object->detachFromParent();
    delete object;
}

void CObject::uninit()
{
    // listenMap_ mirrors what this object registered at the server, so walking it reaches those
    // registrations. Without a server there is nothing to undo there and only the map is emptied.
    for (auto& sender : listenMap_) {
        if (notifyServer_ != nullptr) {
            for (auto& event : sender.value)
                notifyServer_->removeListener(this, sender.key, event.key);
        }
        sender.value.clear();
    }
    // The two maps are mirror images: if A watches B, then B is in A's watched_ and A is in B's
    // watchers_. The far sides are removed first, while this object's own maps still tell where
    // they are.
    for (auto& watched : watched_)
        watched.key->watchers_.remove(this);
    for (auto& watcher : watchers_)
        watcher.key->watched_.remove(this);
    // Both sides are gone now; nothing may point back at this object.
    watched_.clear();
    watchers_.clear();
}

void CObject::detachFromParent()
{
    if (parent_ != nullptr)
        parent_->removeChild(this);
}

void CObject::removeChild(CObject* child)
{
    // The child is only forgotten, not deleted. One that is not in the array is tolerated, and the
    // steps below compare pointers before they remove anything.
    const int32_t i = children_.indexOf(child);
    if (i >= 0)
        children_.removeAt(i);
    removeFromNameIndex(child);
    if (child->templateData_ != nullptr) {
        // Only the entry of this holder: another object's name must not take
        // a real child's template away.
        auto* node = templates_.find(child->getName());
        if (node != nullptr && node->value == child)
            removeTemplate(child->getName());
    }
}

void CObject::removeFromNameIndex(CObject* child)
{
    CString base;
    int32_t index = 0;
    splitName(child->getName(), base, index);
    auto* node = nameIndex_.find(base);
    if (node == nullptr)
        return;
    // Only the child's own entry: an object that merely bears the name of a
    // child (one that is not a child here) must not unregister it.
    auto* slot = node->value.find(index);
    if (slot != nullptr && slot->value == child)
        node->value.erase(slot);
    // A base name without children leaves the index as a whole, so the index does not grow with
    // names that are no longer used.
    if (node->value.isEmpty())
        nameIndex_.erase(node);
}

CError* CObject::assignAttribute(CObject*, const CString& name, CAttrValue& value)
{
    // Goes through the ordinary store with the handler run at once, so a pushed value is passed on
    // in turn to the objects watching this one.
    if (CError* err = setAttributeValue(name, value, true))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CObject::onReleaseChildBridged(CAttrMap& args)
{
    CAttrValue* sender = args.findValue("sender");
    // The request carries a name and not a pointer because it arrives later. If the object has
    // gone in the meantime, the lookup gives null and destroy does nothing.
    if (sender != nullptr)
        destroy(findObject(sender->getString()));
    return nullptr;
}

// ---------------------------------------------------------------- registry

void CObject::bindClass(CClassInfo& info)
{
    ZEL_BIND_EVENT_ARGS(info, CObject, "release-child-bridged", onReleaseChildBridged);
}

CError* CObject::registerCreator(const CString& tag, CCreateFunc create, CClassInfo* info)
{
    if (!CClassRegistry::instance().insertCreator(tag, create, info))
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CObject_registerCreator Creator for '%1' has already been registered.", tag);
    return nullptr;
}

// ---------------------------------------------------------------- attributes

CError* CObject::storeAttribute(const CString& name, CAttrValue& value, bool runHandler)
{
    // The handler comes before the push: if it rejects the value, watchers never receive it,
    // though it stays stored here. A deferred handler does not hold back the push.
    if (CError* err = callAttrHandler(name, value, runHandler))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = propagateAttribute(name, value))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CObject::setAttribute(const CString& name, const CString& text, bool runHandler)
{
    if (readOnly_ || name.isEmpty())
        return nullptr;
    CString expanded;
    bool didExpand = false;
    // Expansion comes before the entry is fetched, so when it fails, this function has neither
    // created nor overwritten the attribute.
    if (CError* err = expandReferences(name, text, expanded, didExpand))
        return CError::add(err, ZEL_HERE, getFullName());
    CAttrValue& value = attrs_.get(name);
    value.setText(didExpand ? expanded : text);
    return storeAttribute(name, value, runHandler);
}

CError* CObject::setAttributeValue(const CString& name, const CAttrValue& source, bool runHandler)
{
    if (readOnly_ || name.isEmpty())
        return nullptr;
    CString expanded;
    bool didExpand = false;
    // Only text can hold reference groups; numbers and pointers are copied with their kind. An
    // expanded text goes through setText like any text, so "{ref}" that expands to "12" is treated
    // as if "12" had been set.
    if (source.kind == CAttrValue::kText) {
        if (CError* err = expandReferences(name, source.text, expanded, didExpand))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    CAttrValue& value = attrs_.get(name);
    if (didExpand)
        value.setText(expanded);
    else
        value.assign(source);
    return storeAttribute(name, value, runHandler);
}

CAttrValue* CObject::writableValue(const CString& name)
{
    // Creates the attribute when it is absent, so call this only when a store follows.
    return readOnly_ || name.isEmpty() ? nullptr : &attrs_.get(name);
}

CError* CObject::setAttributeInt(const CString& name, int32_t v, bool runHandler)
{
    CAttrValue* value = writableValue(name);
    if (value == nullptr)
        return nullptr;
    value->setInt(v);
    return storeAttribute(name, *value, runHandler);
}

CError* CObject::setAttributeDouble(const CString& name, double v, bool runHandler)
{
    CAttrValue* value = writableValue(name);
    if (value == nullptr)
        return nullptr;
    value->setDouble(v);
    return storeAttribute(name, *value, runHandler);
}

CError* CObject::setAttributePtr(const CString& name, void* v, bool runHandler)
{
    CAttrValue* value = writableValue(name);
    if (value == nullptr)
        return nullptr;
    value->setPtr(v);
    return storeAttribute(name, *value, runHandler);
}

bool CObject::getAttrBool(const CString& name)
{
    CAttrValue* v = attrs_.findValue(name);
    return v ? v->getBool(false) : false;
}

int32_t CObject::getAttrInt(const CString& name)
{
    CAttrValue* v = attrs_.findValue(name);
    return v ? v->getInt(0) : 0;
}

double CObject::getAttrDouble(const CString& name)
{
    CAttrValue* v = attrs_.findValue(name);
    return v ? v->getDouble(0.0) : 0.0;
}

const CString& CObject::getAttrString(const CString& name)
{
    CAttrValue* v = attrs_.findValue(name);
    return v ? v->getString() : CString::empty();
}

void* CObject::getAttrPtr(const CString& name) const
{
    CAttrValue* v = attrs_.findValue(name);
    return v ? v->getPtr() : nullptr;
}

CError* CObject::callAttrHandler(const CString& name, CAttrValue& value, bool runHandler)
{
    // The class table is searched once per value and the outcome is kept, including the outcome
    // that there is no handler. This is why setClassInfo has to come before the first store.
    if (!(value.flags & CAttrValue::kHandlerLookedUp)) {
        CAttrSetter* setter = classAttrs_ ? classAttrs_->lookup(name) : nullptr;
        value.handler = setter ? *setter : nullptr;
        value.flags |= CAttrValue::kHandlerLookedUp;
    }
    if (value.handler == nullptr)
        return nullptr;
    if (runHandler) {
        if (CError* err = value.handler(this, value))
            return CError::add(err, ZEL_HERE, getFullName());
        return nullptr;
    }
    // The list is threaded through the values themselves, and the mark keeps a value from being
    // linked twice, which would turn the list into a loop. Storing "width" twice before postInit
    // thus runs its handler once, with the later value. New entries go to the front, so handlers
    // run in the reverse order of queueing: a, b, c run as c, b, a.
    if (!(value.flags & CAttrValue::kHandlerPending)) {
        value.nextPending = pendingHandlers_;
        pendingHandlers_ = &value;
        value.flags |= CAttrValue::kHandlerPending;
    }
    return nullptr;
}

void CObject::dropAttribute(const CString& name)
{
    CAttrValue* value = attrs_.findValue(name);
    if (value == nullptr)
        return;
    if (value->flags & CAttrValue::kHandlerPending) {
        // The list points at the value inside the map, so it has to be unlinked before the map
        // frees it. Walking by the address of each link treats the head and a middle entry alike.
        for (CAttrValue** link = &pendingHandlers_; *link != nullptr; link = &(*link)->nextPending) {
            if (*link == value) {
                *link = value->nextPending;
                break;
            }
        }
    }
    attrs_.remove(name);
    // An empty pair map means "every attribute", so a watch that loses its
    // last pair goes as a whole.
    CArray<CObject*, 8> unwatched;
    // Finds the bindings that write into this attribute. With a watch of {x to width, y to
    // height}, dropping "width" leaves {y to height}; dropping "height" after that ends the watch
    // on both sides. A watch that was empty from the start covers every attribute and is left
    // alone.
    for (auto& watched : watched_) {
        CWatchPairs* pairs = watched.key->watchers_.lookup(this);
        if (pairs == nullptr || pairs->isEmpty())
            continue;
        // (map nodes stay put until removed, so the keys can be gathered)
        CArray<const CString*, 4> feeding;
        for (auto& pair : *pairs)
            if (pair.value == name)
                feeding.add(&pair.key);
        for (const CString* source : feeding) {
            // Copied because the pointer leads into the very node that the removal frees.
            const CString key = *source;
            pairs->remove(key);
        }
        if (!feeding.isEmpty() && pairs->isEmpty()) {
            watched.key->watchers_.remove(this);
            // Collected and removed after the loop, since watched_ is being walked here.
            unwatched.add(watched.key);
        }
    }
    for (CObject* source : unwatched)
        watched_.remove(source);
}

CError* CObject::runDeferredAttrHandlers()
{
    if (readOnly_)
        return nullptr;
    CAttrValue* value = pendingHandlers_;
    // The list is taken off the object first, so a value that a handler defers goes onto a fresh
    // list and waits for the next call instead of extending this one.
    pendingHandlers_ = nullptr;
    while (value != nullptr) {
        // Read before the handler runs: with the mark cleared, the handler may queue this value
        // again, which overwrites its link.
        CAttrValue* next = value->nextPending;
        value->nextPending = nullptr;
        value->flags &= uint8_t(~CAttrValue::kHandlerPending);
        if (value->handler != nullptr) {
            if (CError* err = value->handler(this, *value)) {
                // The rest is dropped; unmark it so that a later deferral
                // queues it again.
                for (CAttrValue* v = next; v != nullptr; v = next) {
                    next = v->nextPending;
                    v->nextPending = nullptr;
                    v->flags &= uint8_t(~CAttrValue::kHandlerPending);
                }
                return CError::add(err, ZEL_HERE, getFullName());
            }
        }
        value = next;
    }
    return nullptr;
}

CError* CObject::applyAttributes(const CAttrMap& map, bool runDeferred)
{
    if (readOnly_)
        return nullptr;
    // Stops at the first error, and values stored before it stay. When runDeferred is set, the
    // handlers start only after the whole map is stored, so a handler can read the other
    // attributes whatever their order.
    for (auto& entry : map) {
        if (CError* err = setAttributeValue(entry.key, entry.value, false))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (runDeferred) {
        if (CError* err = runDeferredAttrHandlers())
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

// ---------------------------------------------------------------- names and paths

const CString& CObject::getFullName() const
{
    CAttrValue* v = attrs_.findValue(fullNameKey());
    return v ? v->getString() : CString::empty();
}

CString CObject::getName() const
{
    const CString& full = getFullName();
    // Searches backwards for the last dot: "main.list.item#2" gives "item#2". A name without a dot
    // belongs to a child of the root and is returned whole.
    for (uint32_t i = full.length(); i > 0; --i) {
        if (full.at(i - 1) == '.')
            return full.substring(int32_t(i));
    }
    return full;
}

CObject* CObject::findChild(const CString& segment) const
{
    // With children at indexes 0, 2 and 5, "item" finds 0, "item#" finds 5, "item#2" finds 2 and
    // "item#1" finds nothing. Unlike in splitName, an index that does not parse is a failed lookup
    // and does not fall back to 0.
    const int32_t hash = segment.findChar('#');
    const CNameSlots* slots = nameIndex_.lookup(hash < 0 ? segment : segment.substring(0, uint32_t(hash)));
    if (slots == nullptr || slots->isEmpty())
        return nullptr;
    if (hash < 0)
        return slots->first()->value;
    if (uint32_t(hash) + 1 == segment.length())
        return slots->last()->value;
    bool ok = false;
    const int32_t index = segment.substring(hash + 1).toInt(0, &ok);
    if (!ok)
        return nullptr;
    CObject* const* child = slots->lookup(index);
    return child ? *child : nullptr;
}

namespace {

// Must equal the number of characters in the prefix below, because the path scan starts right
// after it.
constexpr uint32_t kSharedPrefixLength = 8;

bool hasSharedPrefix(const CString& path)
{
    static const CString prefix("shared::");
    return path.startsWith(prefix);
}

} // namespace

CObject* CObject::findObject(const CString& path) const
{
    const uint32_t n = path.length();
    if (n == 0)
        return nullptr;
    const uint32_t first = path.at(0);
    CObject* current;
    uint32_t pos = 0;
    // A leading "." or "^" makes the path relative to this object and stays in the scan, where "^"
    // still has to climb. Any other path starts at the shared object or at the root, so "list" and
    // "/list" mean the same.
    if (first == '.' || first == '^') {
        current = const_cast<CObject*>(this);
    } else if (hasSharedPrefix(path)) {
        current = gSharedObject;
        pos = kSharedPrefixLength;
    } else {
        current = root_;
        pos = first == '/' ? 1 : 0;
    }
    uint32_t segStart = pos;
    // The end of the path is read as one more dot, so the last segment is resolved like the
    // others. From "main.list.row", "^^title" climbs to "main" and finds "main.title"; climbing
    // above the root gives null and ends the loop.
    for (uint32_t i = pos; current != nullptr && i <= n; ++i) {
        const uint32_t c = i < n ? path.at(i) : uint32_t('.');
        if (c == '.') {
            // Empty segments are skipped, which is why "." names this object itself and "/" the
            // root.
            if (i > segStart)
                current = current->findChild(path.substring(int32_t(segStart), i - segStart));
            segStart = i + 1;
        } else if (c == '^') {
            current = current->parent_;
            segStart = i + 1;
        }
    }
    return current;
}

// Resolves much like findObject but still gives a name when part of the path does not exist, which
// is what error messages need. The result is the full name of the last object found plus the
// unresolved rest: from "main.list", ".row.cell" without a "row" gives "main.list.row.cell".
CString CObject::expandPath(const CString& path) const
{
    const uint32_t n = path.length();
    if (n == 0)
        return CString();
    const uint32_t first = path.at(0);
    const CObject* current = this;
    uint32_t pos = 0;
    if (first != '.' && first != '^') {
        if (hasSharedPrefix(path)) {
            current = gSharedObject;
            pos = kSharedPrefixLength;
        } else {
            current = root_;
        }
        if (current == nullptr)
            return CString();
    }
    // The full name of `current`, "." and the text from `from` on.
    auto missing = [&](const CObject* at, uint32_t from) {
        CString out = at->getFullName();
        out.appendChar('.');
        out.append(path.substring(int32_t(from)));
        return out;
    };
    uint32_t segStart = pos;
    for (uint32_t i = pos; i < n; ++i) {
        const uint32_t c = path.at(i);
        if (c == '.') {
            if (i > segStart) {
                const CObject* child = current->findChild(path.substring(int32_t(segStart), i - segStart));
                if (child == nullptr)
                    return missing(current, segStart);
                current = child;
            } else if (i + 1 == n) {
                return current->getFullName();
            }
            segStart = i + 1;
        } else if (c == '/') {
            // A slash inside the path starts over from the root, dropping what was resolved before
            // it.
            current = root_;
            if (current == nullptr)
                return CString();
            segStart = i + 1;
        } else if (c == '^') {
            current = current->parent_;
            // Climbing past the root leaves no object to name, so the result is empty and not a
            // partial path.
            if (current == nullptr)
                return CString();
            if (i + 1 == n)
                return current->getFullName();
            segStart = i + 1;
        }
    }
    // The loop handles a segment only when a dot follows it, so a last segment without one is
    // resolved here.
    if (segStart < n) {
        const CObject* child = current->findChild(path.substring(int32_t(segStart)));
        return child ? child->getFullName() : missing(current, segStart);
    }
    return current->getFullName();
}

void CObject::getObjectFullName(const CString& path, CString& out) const
{
    const CObject* object = findObject(path);
    out = object ? object->getFullName() : CString::empty();
}

CError* CObject::lookupError(LookupFailure failure, const CString& attr, const CString& path) const
{
    const CString& owner = getFullName();
    // Answered first because there is no path to expand in this case.
    if (failure == kLookupAttrEmpty)
        return CError::add(nullptr, ZEL_HERE, owner,
                           "@zelstr_CObject_findObjectByAttr_AttrEmpty Object name attribute '%1' cannot be empty at "
                           "%2.",
                           attr, owner);
    // Messages show the path both as written and in absolute form, since a relative path alone
    // does not tell where the search went.
    const CString expanded = expandPath(path);
    if (attr.isEmpty()) {
        if (failure == kLookupNotFound)
            return CError::add(nullptr, ZEL_HERE, owner,
                               "@zelstr_CObject_findObjectChecked_FindError Unable to find object '%1' ('%2') at %3.",
                               path, expanded, owner);
        return CError::add(nullptr, ZEL_HERE, owner,
                           "@zelstr_CObject_findObjectChecked_CastError Incompatible type of object '%1' ('%2') at "
                           "%3.",
                           path, expanded, owner);
    }
    if (failure == kLookupNotFound)
        return CError::add(nullptr, ZEL_HERE, owner,
                           "@zelstr_CObject_findObjectByAttr_FindError Name attribute '%1' refers to a non-existent "
                           "object '%2' ('%3') at %4.",
                           attr, path, expanded, owner);
    return CError::add(nullptr, ZEL_HERE, owner,
                       "@zelstr_CObject_findObjectByAttr_CastError Name attribute '%1' refers to object '%2' ('%3') "
                       "of incompatible type at %4.",
                       attr, path, expanded, owner);
}

bool CObject::isBelow(const CString& name) const
{
    // An empty name stands for the root, so this is true for every object, the root included.
    if (name.isEmpty())
        return true;
    const CString& full = getFullName();
    const uint32_t n = name.length();
    // The dot right after the prefix keeps whole segments apart: "main.list" is below "main", but
    // "mainframe" is not, as its character at position 4 is "f". An equal name is too short to
    // pass, so an object is not below itself.
    if (full.length() < n + 1 || full.at(n) != '.')
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (full.at(i) != name.at(i))
            return false;
    }
    return true;
}

bool CObject::isAtOrBelow(const CString& name) const
{
    return name.isEmpty() || CString::compare(name, getFullName()) == 0 || isBelow(name);
}

} // namespace zel
