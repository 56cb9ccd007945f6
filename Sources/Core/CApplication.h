#pragma once
// The library's start-up and shutdown. `staticInit` runs once when the module
// is loaded: it builds every process-wide object in a fixed order, registers
// each one's teardown as an exit handler, then starts the application (class
// registry, built-in resources, the shared object from "SharedData.xml").
// The single CApplication object marks a started application and serves the
// instance and editor roots.
//
// `staticExit` runs the exit handlers in reverse order, once, from the
// module's unload handler. That handler runs when the host unloads the module,
// or, when the host ends its process without unloading it, after every exit
// handler and static destructor of the process (the host's included, so
// objects the host releases at exit are gone by then). The module's own static
// destructors have run by that time as well: a process-wide object that an
// exit handler or a teardown reaches is therefore never one with a static
// destructor, but lives in CNeverDestroyed storage and is emptied by its exit
// handler.

#include "Core/CClassRegistry.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"

#include <cstdint>

namespace zel {

class CObject;
struct CResourceEntry;

// A process-wide object of a subsystem above the core: built by the start-up
// after the core's own state, destroyed by its exit handler.
struct CProcessService {
    void (*startup)();
    void (*shutdown)();
};

// What the product contributes to the start-up.
struct CProductDefinition {
    const char* buildArguments;                 // "key=value;..." literal
    const char* author;                         // author line (usage texts)
    const char* vendor;                         // "Kestrelin"
    const char* group;                          // "Audio Plug-Ins"
    const char* product;                        // "ZDR-330"
    const char* format;                         // "VST3"
    const CCreatorRecord* const* creatorTables; // in registration order, null-terminated
    const char* sharedDataName;                 // "SharedData.xml"
    const CResourceEntry* resources;            // the built-in resource directory
    const CProcessService* services;            // in build order, ended by a null startup
    // First steps of starting the application (processor detection, the
    // file-dialog service), given the application name; may be null.
    CError* (*prepareStart)(const CString& applicationName);
};

class CApplication : public CZelMemAllocator {
public:
    using CExitHandler = void (*)();

    // Builds the process-wide state and starts the application. Errors of the
    // start-up go to the "Application Message" alert; loading never fails.
    static void staticInit(const CProductDefinition& product);
    // Runs the exit handlers, last registered first. Safe without staticInit.
    static void staticExit();
    static bool isStarted();

    // Registers a teardown step; exit handlers run in reverse order. The
    // table holds kMaxExitHandlers: a handler past them is refused with an
    // error, since its teardown would never run.
    static constexpr int kMaxExitHandlers = 64;
    [[nodiscard]] static CError* addExitHandler(CExitHandler handler);
    // The handlers registered and not yet run.
    static int exitHandlerCount();

    static CError* startApplication();
    CError* init();
    void finalize();
    static CApplication* get();

    static CError* registerCreators(const CCreatorRecord* table);
    static CClassInfo* createClassInfo();
    static CError* initSharedObject(const CString& resourceName);
    // A new root with its own notify server, owned by the caller.
    static CError* initRootObject(CObject** root, const CString& resourceName);

    // Process-wide values built at load (empty before and after).
    static const CStringMap& buildArguments();
    static const CString& authorText();
    static const CString& vendorName();
    static const CString& groupName();
    static const CString& productName();
    static const CString& formatName();
    // Vendor, product and format, each followed by a blank.
    static CString applicationName();
    static uint32_t processorCount();
};

} // namespace zel
