# JUCE 7 from Debian's juce-modules-source. The modules the engine needs are compiled once into
# vyr_juce; other targets see JUCE's headers and definitions through it without recompiling JUCE.
find_package(JUCE 7.0.5 CONFIG REQUIRED)

add_library(vyr_juce STATIC)
# JUCE's recommended flags are left out: in Debug they append -g -O0 to every target that links JUCE,
# overriding the sanitizer build's -O1 -g1 and multiplying its size on disk.
target_link_libraries(vyr_juce
  PRIVATE juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_cryptography)
target_compile_definitions(vyr_juce PUBLIC
  JUCE_STANDALONE_APPLICATION=0
  JUCE_USE_CURL=0
  JUCE_WEB_BROWSER=0
  JUCE_MODAL_LOOPS_PERMITTED=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
target_include_directories(vyr_juce INTERFACE $<TARGET_PROPERTY:vyr_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(vyr_juce INTERFACE $<TARGET_PROPERTY:vyr_juce,COMPILE_DEFINITIONS>)

# The audio, graphics and processor modules, for the plug-in, its tests and tools. They are compiled here
# once, from each module's own sources only: linking JUCE's module targets would compile the modules they
# depend on (core, events, data structures) a second time, next to vyr_juce's copy.
get_property(_vyr_juce_module_names GLOBAL PROPERTY _juce_module_names)
function(_vyr_juce_compile_modules target)
  foreach(module ${ARGN})
    get_target_property(sources ${module} INTERFACE_SOURCES)
    target_sources(${target} PRIVATE ${sources})
    get_target_property(definitions ${module} INTERFACE_COMPILE_DEFINITIONS)
    target_compile_definitions(${target} PUBLIC ${definitions})
    get_target_property(includes ${module} INTERFACE_INCLUDE_DIRECTORIES)
    target_include_directories(${target} PUBLIC ${includes})
    get_target_property(libraries ${module} INTERFACE_LINK_LIBRARIES)
    foreach(library ${libraries})
      string(REGEX REPLACE "^juce::" "" bare "${library}")
      if(NOT bare IN_LIST _vyr_juce_module_names)
        target_link_libraries(${target} PUBLIC ${library})
      endif()
    endforeach()
  endforeach()
endfunction()

add_library(vyr_juce_audio STATIC)
_vyr_juce_compile_modules(vyr_juce_audio
  juce_audio_basics juce_graphics juce_gui_basics juce_gui_extra juce_audio_processors)
# Debian's juce_graphics decodes JPEG and PNG images with the system's libraries instead of bundled copies.
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
target_link_libraries(vyr_juce_audio PUBLIC vyr_juce JPEG::JPEG PNG::PNG)
