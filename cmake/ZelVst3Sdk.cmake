# The VST3 SDK (3.7.2, GPLv3 option) as Debian's juce-modules-source-data
# ships it: the few SDK sources the binding needs, compiled into one static
# library of their own with the SDK's warnings off. Nothing is copied into the
# repository; what the package lacks is written in Sources/Audio/VST.
set(ZEL_VST3_SDK_DIR /usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK
    CACHE PATH "Folder of the VST3 SDK (pluginterfaces, base, public.sdk)")
if(NOT EXISTS ${ZEL_VST3_SDK_DIR}/pluginterfaces/base/funknown.h)
  message(FATAL_ERROR "The VST3 SDK is missing at ${ZEL_VST3_SDK_DIR}: "
                      "install Debian's juce-modules-source-data (scripts/setup does).")
endif()

set(sdk ${ZEL_VST3_SDK_DIR})
add_library(zel_vst3_sdk STATIC
  ${sdk}/base/source/baseiids.cpp
  ${sdk}/base/source/fbuffer.cpp
  ${sdk}/base/source/fdebug.cpp
  ${sdk}/base/source/fobject.cpp
  ${sdk}/base/source/fstreamer.cpp
  ${sdk}/base/source/fstring.cpp
  ${sdk}/base/source/updatehandler.cpp
  ${sdk}/base/thread/source/flock.cpp
  ${sdk}/pluginterfaces/base/conststringtable.cpp
  ${sdk}/pluginterfaces/base/coreiids.cpp
  ${sdk}/pluginterfaces/base/funknown.cpp
  ${sdk}/pluginterfaces/base/ustring.cpp
  ${sdk}/public.sdk/source/common/memorystream.cpp
  ${sdk}/public.sdk/source/common/pluginview.cpp
  ${sdk}/public.sdk/source/vst/vstbus.cpp
  ${sdk}/public.sdk/source/vst/vstcomponent.cpp
  ${sdk}/public.sdk/source/vst/vstcomponentbase.cpp
  ${sdk}/public.sdk/source/vst/vsteditcontroller.cpp
  ${sdk}/public.sdk/source/vst/vstinitiids.cpp
  ${sdk}/public.sdk/source/vst/vstparameters.cpp
  # identifiers that the shipped sources declare but define nowhere
  ${CMAKE_CURRENT_LIST_DIR}/Vst3GuiInterfaceIds.cpp)
target_include_directories(zel_vst3_sdk SYSTEM PUBLIC ${sdk})
# The SDK's own code is not ours to warn about; our flags stay on our code.
target_compile_options(zel_vst3_sdk PRIVATE -w)
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_definitions(zel_vst3_sdk PUBLIC DEVELOPMENT=1)
else()
  target_compile_definitions(zel_vst3_sdk PUBLIC RELEASE=1)
endif()
if(ZEL_SANITIZE)
  # Same instrumentation as the rest, so the binding's objects may be checked.
  target_compile_options(zel_vst3_sdk PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
endif()
target_link_libraries(zel_vst3_sdk PUBLIC Threads::Threads)
set_target_properties(zel_vst3_sdk PROPERTIES POSITION_INDEPENDENT_CODE ON)
