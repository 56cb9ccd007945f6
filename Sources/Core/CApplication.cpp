/*
 * Brings the process-wide state up in a fixed order, starts the one application object and takes
 * it all down again. staticInit fills gState and, after building a piece, registers the handler
 * that undoes it, so the order of the calls there also fixes the teardown order. Its last steps
 * run startApplication, which creates the application and lets init register classes and resources
 * and build the shared object. staticExit then empties the handler table from the end. The
 * accessors read gState and fall back to empty values while a piece is not built, and further
 * roots can be made only while a shared object exists.
 */
#include "Core/CApplication.h"

#include "Core/CAppData.h"
#include "Core/CBenchRecord.h"
#include "Core/CLoadTime.h"
#include "Core/CLog.h"
#include "Core/CNeverDestroyed.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CRandomSeed.h"
#include "Core/CResourceDirectory.h"
#include "Core/CSystem.h"
#include "Core/CThread.h"
#include "Core/CUpdateNotifier.h"
#include "Core/CWorkerThreadPool.h"
#include "Platform/CClipboard.h"
#include "Platform/CMainLoop.h"
#include "Platform/CPlatform.h"
#include "Platform/CPlatformUI.h"

namespace zel {

namespace {

// Plain data only: nothing here has a destructor that could run after the
// pooled allocator is gone.
struct CProcessState {
    CApplication::CExitHandler exitHandlers[CApplication::kMaxExitHandlers];
    int exitHandlerCount;
    bool started;
    uint32_t processorCount;
    CStringMap* buildArguments;
    CString* identity[6]; // author, vendor, group, product, product, format
    const CProductDefinition* product;
    CApplication* application;
};

// Zero-initialized, so before staticInit the handler count is 0 and the pointers are null, which
// the accessors and staticExit rely on.
CProcessState gState{};

// Indexes into gState.identity. The order must match the identity array in staticInit, and kFormat
// must stay last because the loops there and in destroyIdentity run up to or down from it.
enum { kAuthor, kVendor, kGroup, kProduct, kProduct2, kFormat };

const CString& identityText(int i)
{
    return gState.identity[i] ? *gState.identity[i] : CString::empty();
}

void destroyIdentity()
{
    // Each slot is nulled once its string is deleted, so identityText gives the empty string
    // afterwards instead of a dangling reference.
    for (int i = kFormat; i >= kAuthor; --i) {
        poolDelete(gState.identity[i]);
        gState.identity[i] = nullptr;
    }
    // Registered after memPoolShutdown, this handler runs before it, so these two paths give up
    // their storage while the pool still exists.
    CSystem::appFolder().releaseStorage();
    CSystem::appPath().releaseStorage();
}

void destroySharedObject()
{
    CObject* shared = CObject::getSharedObject();
    if (shared != nullptr) {
        // The pointer is cleared only after destroy returns, so code running during the
        // destruction can still be handed the shared object.
        CObject::destroy(shared);
        CObject::setSharedObject(nullptr);
    }
}

void printBenchTable()
{
    for (int32_t i = CBenchRecord::kCount - 1; i >= 0; --i)
        printBenchRecord(i, benchRecords[i]);
}

// The start-up's own teardown steps: a full table is logged.
void keepExitHandler(CApplication::CExitHandler handler)
{
    if (CError* error = CApplication::addExitHandler(handler))
        CError::logAndRelease(error);
}

} // namespace

CError* CApplication::addExitHandler(CExitHandler handler)
{
    // With 64 handlers registered, the 65th gets an error and the table and its count stay as they
    // were.
    if (gState.exitHandlerCount >= kMaxExitHandlers)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CApplication_addExitHandler_Full The table of exit handlers is full (%1): a "
                           "teardown step was refused.",
                           CString::fromInt(kMaxExitHandlers));
    gState.exitHandlers[gState.exitHandlerCount++] = handler;
    return nullptr;
}

int CApplication::exitHandlerCount()
{
    return gState.exitHandlerCount;
}

bool CApplication::isStarted()
{
    return gState.started;
}

void CApplication::staticInit(const CProductDefinition& product)
{
    if (gState.started)
        return;
    // Set before any of the work, so a nested or repeated call returns at once. staticExit clears
    // it again.
    gState.started = true;
    // Only the address is kept: the definition must stay alive until staticExit drops it.
    gState.product = &product;

    setLoadTime(monotonicNanos());
    installDebugLogConsole();

    // The platform's built-in services go last of all.
    keepExitHandler([] {
        CClipboard::releaseBuiltIn();
        CPlatformUI::releaseBuiltIn();
        CMainLoop::releaseBuiltIn();
    });

    seedRandomState(randomSeedState());
    keepExitHandler([] { releaseRandomState(randomSeedState()); });

    memPoolStartup();
    // Whatever is allocated from the pool below must have its handler registered after this one,
    // so that it is freed before the pool shuts down.
    keepExitHandler(memPoolShutdown);

    clearBenchRecords();
    keepExitHandler(printBenchTable);

    gState.processorCount = CPlatform::onlineProcessorCount();

    // Needs the pool, hence after memPoolStartup. The handler nulls the pointer so that
    // buildArguments falls back to its empty map.
    gState.buildArguments = poolNew<CStringMap>(parseKeyValueString(product.buildArguments));
    keepExitHandler([] {
        poolDelete(gState.buildArguments);
        gState.buildArguments = nullptr;
    });

    const char* identity[] = {product.author,  product.vendor,  product.group,
                              product.product, product.product, product.format};
    // Copies the six literals into pool strings, index 0 to 5. startApplication needs them, since
    // applicationName is put together from them.
    for (int i = kAuthor; i <= kFormat; ++i)
        gState.identity[i] = poolNew<CString>(identity[i]);
    keepExitHandler(destroyIdentity);

    CThread::keepNamesAlive();
    keepExitHandler(CThread::clearNames);

    keepExitHandler(CWorkerThreadPool::deleteIdleWorkers);

    // The liveness table outlives every update notifier, the stores included.
    CUpdateNotifier::startupLiveness();
    keepExitHandler(CUpdateNotifier::shutdownLiveness);

    keepExitHandler(CResourceDirectory::shutdown);

    // The stores outlive the shared object, so that listeners inside it can
    // detach from them while it is destroyed.
    CAppData::startup(product.vendor, product.group, product.product);
    keepExitHandler(CAppData::shutdown);

    CClassRegistry::startup();
    keepExitHandler(CClassRegistry::shutdown);
    keepExitHandler(CNotifyServer::shutdownRegistry);
    // The shared object points into the class registry: it goes first.
    keepExitHandler(destroySharedObject);

    if (product.services != nullptr) {
        // The list ends at the first entry with a null startup. A service with a null shutdown is
        // started but gets no handler.
        for (const CProcessService* service = product.services; service->startup != nullptr; ++service) {
            service->startup();
            if (service->shutdown == nullptr)
                continue;
            // A service whose teardown cannot be registered goes at once.
            if (CError* error = addExitHandler(service->shutdown)) {
                service->shutdown();
                CError::logAndRelease(error);
            }
        }
    }

    // A failed start is shown and loading goes on. gState.application is then null, so the handler
    // registered next finds nothing to finalize.
    if (CError* error = startApplication())
        CSystem::showErrorAlert(&error);
    // Registered last here, so it runs ahead of the handlers above: the application is finalized
    // while the shared object, the registry and the stores still exist.
    keepExitHandler([] {
        if (gState.application != nullptr) {
            gState.application->finalize();
            gState.application = nullptr;
        }
    });
}

void CApplication::staticExit()
{
    // The count drops before the handler is called, so a handler never runs twice, and one
    // registered during teardown is run next. With three registered, the calls go to slots 2, 1,
    // 0.
    while (gState.exitHandlerCount > 0)
        gState.exitHandlers[--gState.exitHandlerCount]();
    // Cleared after the handlers, so isStarted still answers true while they run.
    gState.started = false;
    gState.product = nullptr;
}

CError* CApplication::startApplication()
{
    // Runs before the application object exists, so an error here returns with nothing to undo.
    if (gState.product != nullptr && gState.product->prepareStart != nullptr) {
        if (CError* error = gState.product->prepareStart(applicationName()))
            return CError::add(error, ZEL_HERE);
    }
    CSystem::getBundlePath();
    gState.application = new CApplication();
    if (CError* error = gState.application->init()) {
        // finalize deletes the object, so the pointer is nulled right after it and get never
        // returns a deleted application.
        gState.application->finalize();
        gState.application = nullptr;
        return CError::add(error, ZEL_HERE);
    }
    return nullptr;
}

CError* CApplication::init()
{
    logMessage("Initializing application...", true);
    CClassRegistry::instance().completeBaseClassInfo();
    if (gState.product != nullptr && gState.product->creatorTables != nullptr) {
        // A table that fails is logged and the next one is still tried.
        for (const CCreatorRecord* const* t = gState.product->creatorTables; *t != nullptr; ++t)
            if (CError* error = registerCreators(*t))
                CError::logAndRelease(error);
    }
    if (gState.product != nullptr && gState.product->resources != nullptr)
        CResourceDirectory::registerDirectory(gState.product->resources);
    const char* shared = gState.product ? gState.product->sharedDataName : nullptr;
    // The class tables and the resource directory are registered first, since loading the tree may
    // need both. An error is logged and not returned, so the application counts as started even
    // without a filled shared object.
    if (CError* error = initSharedObject(CString(shared)))
        CError::logAndRelease(error);
    return nullptr;
}

void CApplication::finalize()
{
    logMessage("Finalizing application...", true);
    // The object must come from new, and the caller must not touch it afterwards; both callers
    // null gState.application next.
    delete this;
}

CApplication* CApplication::get()
{
    return gState.application;
}

CError* CApplication::registerCreators(const CCreatorRecord* table)
{
    if (CError* error = CClassRegistry::instance().registerCreators(table))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CClassInfo* CApplication::createClassInfo()
{
    return CClassRegistry::instance().createClassInfo();
}

namespace {

// Loads a compiled tree into a fresh root, or runs the root's own stages when
// no tree is named.
CError* fillRoot(CObject* root, const CString& resourceName)
{
    if (!resourceName.isEmpty())
        return CObject::loadXMLData(root, resourceName, true);
    // The stages run in this order, and the first error skips the remaining ones.
    CError* error = root->init();
    if (error == nullptr)
        error = root->postInit();
    if (error == nullptr)
        error = root->initChilds();
    return error;
}

} // namespace

CError* CApplication::initSharedObject(const CString& resourceName)
{
    if (CObject::getSharedObject() != nullptr)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CApplication_initSharedObject Shared object already exists.");
    CObject* shared = CObject::createPlain();
    // Published before it is filled, so code running during the load can already reach it. If
    // filling fails it stays published, and destroySharedObject removes it at exit.
    CObject::setSharedObject(shared);
    shared->makeRoot(nullptr);
    if (CError* error = fillRoot(shared, resourceName))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CApplication::initRootObject(CObject** root, const CString& resourceName)
{
    if (CObject::getSharedObject() == nullptr)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CApplication_initRootObject No shared object created.");
    CObject* object = CObject::createPlain();
    // Unlike the shared object, which passes null, each such root gets a notify server of its own.
    object->makeRoot(new CNotifyServer());
    if (CError* error = fillRoot(object, resourceName)) {
        // A root that could not be filled is destroyed here and the caller's pointer is left
        // unwritten, so it is valid only when null is returned.
        CObject::destroy(object);
        return CError::add(error, ZEL_HERE);
    }
    *root = object;
    return nullptr;
}

const CStringMap& CApplication::buildArguments()
{
    // Held in CNeverDestroyed so that the returned reference stays good even after the module's
    // static destructors have run.
    static const CNeverDestroyed<CStringMap> none;
    return gState.buildArguments ? *gState.buildArguments : none.get();
}

const CString& CApplication::authorText()
{
    return identityText(kAuthor);
}
const CString& CApplication::vendorName()
{
    return identityText(kVendor);
}
const CString& CApplication::groupName()
{
    return identityText(kGroup);
}
const CString& CApplication::productName()
{
    return identityText(kProduct);
}
const CString& CApplication::formatName()
{
    return identityText(kFormat);
}

CString CApplication::applicationName()
{
    // Vendor "A", product "B" and format "C" give "A B C " with the closing blank. Before
    // staticInit the three parts are empty and the result is three blanks.
    CString name(vendorName());
    name.appendChar(' ');
    name.append(productName());
    name.appendChar(' ');
    name.append(formatName());
    name.appendChar(' ');
    return name;
}

uint32_t CApplication::processorCount()
{
    // Is 0 until staticInit stores the count; the teardown does not reset it.
    return gState.processorCount;
}

} // namespace zel
